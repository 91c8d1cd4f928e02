/*
 * Clears the beep text on the beat timer and runs the readings tick on the refresh timer.
 */
#include "monitor/MonitorDlg.h"
#include "monitor/RefreshCore.h"

void CMonitorDlg::OnTimer(unsigned id) {
    if (id == TIMER_BEAT) {
        m_strBeep.clear();
        UpdateData(false);
        KillTimer(TIMER_BEAT);
    } else if (id == TIMER_REFRESH) {
        // Read before the tick may set the latch, so only a new loss is reported.
        const bool latched = m_nLinkLost == kMarkerSet;
        const bool connected = m_comm.m_bConnected != 0;
        if (RefreshTick(*this, connected)) {
            UpdateData(false);
        }
        if (!latched && m_nLinkLost == kMarkerSet && connected) {
            m_observers.LinkLost(ConnectionObserver::Clock::now());
        }
    }
}
