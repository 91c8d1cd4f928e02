#include "TraceTools.h"

TraceTools::TraceTools(QImage& target, bool altColour)
    : image(target), tracePen(altColour ? QColor(0x80, 0xFF, 0xFF) : QColor(Qt::white), 2),
      erasePen(Qt::black, 2), fillBrush(Qt::black) {}

QPainter& TraceTools::Painter() {
    if (!m_painter) {
        m_painter.emplace(&image);
    }
    return *m_painter;
}
