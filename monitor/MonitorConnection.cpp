#include "MonitorDlg.h"

void CMonitorDlg::OnPortKillFocus() {}
void CMonitorDlg::OnOpen() {}
void CMonitorDlg::OnCloseButton() {}
