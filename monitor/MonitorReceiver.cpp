#include "MonitorDlg.h"

long CMonitorDlg::OnCommReceive(std::uintptr_t, std::intptr_t) { return 1; }
std::uint8_t CMonitorDlg::ReadStreamByte() { return 0; }
void CMonitorDlg::DecodeFrame() {}
std::uint32_t CMonitorDlg::DecodeDigits(unsigned, unsigned) const { return 0; }
