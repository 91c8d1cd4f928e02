#include "monitor/MonitorDlg.h"
#include "monitor/TraceGeometry.h"
#include "monitor/TraceTools.h"

namespace {
// What a line drawn with the pen can cover: half the pen's width and its square cap beyond
// the end points. Kept tight, so a step next to the trace's frame does not repaint the frame.
QRect LineBounds(const QLine& line, const QPen& pen) {
    const int margin = (pen.width() + 1) / 2;
    return QRect(line.p1(), line.p2()).normalized().adjusted(-margin, -margin, margin, margin);
}
} // namespace

void CMonitorDlg::PlotSample(std::optional<std::uint32_t> sample, TraceTools& tools) {
    const TraceStep step = StepTrace(*this, sample);
    QPainter& painter = tools.Painter();
    if (step.strip) {
        painter.fillRect(*step.strip, tools.fillBrush);
        tools.dirty |= *step.strip;
    }
    FillColumn(tools.image, ErasedColumn(step.erase), tools.erasePen.color());
    painter.setPen(tools.tracePen);
    painter.drawLine(step.segment);
    tools.dirty |=
        LineBounds(step.erase, tools.erasePen) | LineBounds(step.segment, tools.tracePen);
}
