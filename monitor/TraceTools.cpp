/*
 * Holds the pens and painter for drawing the trace, and erases columns by writing pixels directly.
 * The painter opens on first use and is then reused.
 */
#include "monitor/TraceTools.h"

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

// A line at x 22 from y 17 to 348 gives x 21 to 22 and y 16 to 348, both ends included.
QRect ErasedColumn(const QLine& verticalLine) {
    const int x = verticalLine.x1();
    const int top = std::min(verticalLine.y1(), verticalLine.y2());
    const int bottom = std::max(verticalLine.y1(), verticalLine.y2());
    return QRect(QPoint(x - 1, top - 1), QPoint(x, bottom));
}

void FillColumn(QImage& image, const QRect& column, const QColor& colour) {
    // Clipping keeps the raw writes within the image; a column wholly outside gives an empty
    // rectangle, and neither loop runs.
    const QRect inside = column & image.rect();
    Q_ASSERT(image.depth() == 32);
    const QRgb pixel = colour.rgb();
    // Column by column down the rows: a narrow column's rows are too short for a row fill.
    const qsizetype step = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* const top = reinterpret_cast<QRgb*>(image.bits()) + inside.top() * step;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        QRgb* pixels = top + x;
        for (int rows = inside.height(); rows > 0; --rows, pixels += step) {
            *pixels = pixel;
        }
    }
}
