#include "MonitorDlg.h"

void CMonitorDlg::CreateFonts() {}
void CMonitorDlg::AssignFont(int, const std::optional<QFont>&) {}
void CMonitorDlg::ApplyTextColours() {}
void CMonitorDlg::DeleteFonts() {}
