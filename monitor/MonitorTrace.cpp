#include "MonitorDlg.h"
#include "TraceTools.h"

void CMonitorDlg::PlotSample(std::uint32_t, TraceTools&) {}
