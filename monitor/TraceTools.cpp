#include "TraceTools.h"

#include <algorithm>

TraceTools::TraceTools(QImage& target, bool altColour)
    : image(target), tracePen(altColour ? QColor(0x80, 0xFF, 0xFF) : QColor(Qt::white), 2),
      erasePen(Qt::black, 2), fillBrush(Qt::black) {}

QPainter& TraceTools::Painter() {
    if (!m_painter) {
        m_painter.emplace(&image);
    }
    return *m_painter;
}

QRect ErasedColumn(const QLine& verticalLine) {
    const int x = verticalLine.x1();
    const int top = std::min(verticalLine.y1(), verticalLine.y2());
    const int bottom = std::max(verticalLine.y1(), verticalLine.y2());
    return QRect(QPoint(x - 1, top - 1), QPoint(x, bottom));
}
