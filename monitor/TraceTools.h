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
