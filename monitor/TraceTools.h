#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <optional>

// The drawing context and drawing objects of one receive batch: the trace pen (its colour
// fixed when the batch starts), the erase pen and the fill brush. The painter is opened on
// the client image at the first step, so a batch without frames does not pay for it; the
// region drawn is collected so only that part is repainted on screen.
struct TraceTools {
    TraceTools(QImage& image, bool altColour);

    QPainter& Painter();

    QImage& image;
    QPen tracePen;
    QPen erasePen;
    QBrush fillBrush;
    QRect dirty;

private:
    std::optional<QPainter> m_painter;
};

// The pixels the 2 px erase pen paints along a vertical line, as the raster engine fills them:
// the line's own column and the one left of it, from one pixel above its top down to its
// bottom. Filled as a rectangle, the same pixels cost a fraction of stroking the line.
QRect ErasedColumn(const QLine& verticalLine);

// Fills the part of the rectangle inside the 32-bit image with the colour, row by row straight
// into its pixels: a painter's fill pays a span call per row, most of a narrow column's cost.
void FillColumn(QImage& image, const QRect& column, const QColor& colour);
