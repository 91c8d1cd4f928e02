/*
 * Paints one sweep trace as a line across the widget, scaled afresh on each paint to the lowest
 * and highest samples present. The trace is held by reference, so it must outlive the view. Slots
 * keep their place from left to right while the cursor moves through them, and the line breaks at
 * empty slots and just ahead of the cursor.
 */
#include "board/ui/PlethView.h"

#include "board/SweepTrace.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>

namespace board {

namespace {
const QColor kTraceColour(0x00, 0x80, 0x40);
// The values just ahead of the cursor are left blank, so the sweep is seen to move.
constexpr double kGapShare = 0.04;
constexpr int kTraceHeight = 36;
} // namespace

PlethView::PlethView(const SweepTrace& trace, QWidget* parent) : QWidget(parent), m_trace(trace) {
    setFixedHeight(kTraceHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PlethView::paintEvent(QPaintEvent*) {
    const std::vector<int>& values = m_trace.Slots();
    if (values.size() < 2) {
        return;
    }
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (const int sample : values) {
        if (sample != SweepTrace::kNoSample) {
            lowest = std::min(lowest, sample);
            highest = std::max(highest, sample);
        }
    }
    // Still true when every slot is empty, as the starting limits were never replaced.
    if (lowest > highest) {
        return;
    }
    // At least 1, so a flat trace does not divide by zero; it is drawn along the top.
    const double span = std::max(1, highest - lowest);
    const double xStep = static_cast<double>(width() - 1) / static_cast<double>(values.size() - 1);
    const double yScale = static_cast<double>(height() - 2) / span;
    const std::size_t gap = std::max<std::size_t>(
        1, static_cast<std::size_t>(kGapShare * static_cast<double>(values.size())));
    // A point a pixel is enough: a faster pleth is drawn from every few samples.
    const std::size_t stride =
        std::max<std::size_t>(1, values.size() / static_cast<std::size_t>(std::max(1, width())));
    QPainterPath path;
    bool drawing = false;
    for (std::size_t index = 0; index < values.size(); index += stride) {
        // Slots from the cursor on, wrapping at the end: with 250 slots and the cursor at 245,
        // index 5 is 10 ahead.
        const std::size_t ahead = (index + values.size() - m_trace.Cursor()) % values.size();
        const int sample = values[index];
        if (sample == SweepTrace::kNoSample || ahead < gap + stride) {
            drawing = false;
            continue;
        }
        const QPointF point(static_cast<double>(index) * xStep, 1.0 + (highest - sample) * yScale);
        if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            drawing = true;
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kTraceColour, 1.5));
    painter.drawPath(path);
}

} // namespace board
