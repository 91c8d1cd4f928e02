#include "MonitorDlg.h"
#include "RefreshCore.h"

void CMonitorDlg::OnTimer(unsigned id) {
    if (id == TIMER_BEAT) {
        m_strBeep.clear();
        UpdateData(false);
        KillTimer(TIMER_BEAT);
    } else if (id == TIMER_REFRESH) {
        if (RefreshTick(*this, m_comm.m_bConnected != 0)) {
            UpdateData(false);
        }
    }
}
