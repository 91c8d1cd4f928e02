#include "MonitorDlg.h"
#include "TraceGeometry.h"
#include "TraceTools.h"

namespace {
// Half a pen's width and its cap around a drawn line.
constexpr int kPenMargin = 2;

QRect LineBounds(const QLine& line) {
    return QRect(line.p1(), line.p2())
        .normalized()
        .adjusted(-kPenMargin, -kPenMargin, kPenMargin, kPenMargin);
}
} // namespace

void CMonitorDlg::PlotSample(std::uint32_t sample, TraceTools& tools) {
    const TraceStep step = StepTrace(*this, sample);
    QPainter& painter = tools.Painter();
    if (step.strip) {
        painter.fillRect(*step.strip, tools.fillBrush);
        tools.dirty |= *step.strip;
    }
    painter.setPen(tools.erasePen);
    painter.drawLine(step.erase);
    painter.setPen(tools.tracePen);
    painter.drawLine(step.segment);
    tools.dirty |= LineBounds(step.erase) | LineBounds(step.segment);
}
