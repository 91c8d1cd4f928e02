#include "MonitorDlg.h"

void CMonitorDlg::OnTimer(unsigned) {}
