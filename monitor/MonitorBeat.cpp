#include "MonitorDlg.h"

void CMonitorDlg::PlayBeep() {}
QString CMonitorDlg::GetExeDirectory() const { return {}; }
void CMonitorDlg::OnSoundOff() {}
void CMonitorDlg::SetBeepPlayer(std::unique_ptr<BeepPlayer> player) { m_beepPlayer = std::move(player); }
