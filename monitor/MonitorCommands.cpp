#include "MonitorDlg.h"

void CMonitorDlg::SendDeviceCommand(const char*) {}
void CMonitorDlg::OnCmdCall() {}
void CMonitorDlg::OnCmdNext() {}
void CMonitorDlg::OnCmdStop() {}
void CMonitorDlg::OnAutoGainOff() {}
void CMonitorDlg::OnAutoGainOn() {}
void CMonitorDlg::OnAvg2() {}
void CMonitorDlg::OnAvg4() {}
void CMonitorDlg::OnAvg8() {}
void CMonitorDlg::OnAvg16() {}
