#include "devices/OpenFailure.h"
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"
#include "monitor/TraceGeometry.h"

#include "protocol/LineSettings.h"

#include <QComboBox>

void CMonitorDlg::OnPortSelChange() {
    // Every change of the selector counts at once (list, keys, typing, the wheel, which changes it
    // without taking the focus), so OPEN opens the port shown. No selection (-1) gives 255: the
    // TELNET port.
    m_byPort = static_cast<std::uint8_t>(m_cbPort->currentIndex());
}

void CMonitorDlg::OnOpen() {
    if (m_byPort == 0) {
        AfxMessageBox(QStringLiteral("Select Comport"));
    } else {
        // Stored before the test, so a refused OPEN still changes the port number that later
        // notifications of the open port carry.
        const protocol::LineSettings& line = protocol::kModuleLine;
        m_comm.SetParams(m_byPort, line.baudRate, line.byteSize, line.parity, line.stopBits);
        if (m_comm.m_bConnected == 1) {
            AfxMessageBox(QStringLiteral("Comport  is already used."));
        } else {
            m_comm.SetTargetWindow(this);
            m_comm.CreateEvents();
            if (m_comm.OpenPort() == 0) {
                AfxMessageBox(OpenFailureText());
            } else {
                m_sentSettings.Clear();
                // The trace starts again at its left edge, in the other colour.
                m_nTraceX = kTraceLeft;
                m_bAltColor = m_bAltColor == 0 ? 1 : 0;
                m_observers.Opened(ConnectionObserver::Clock::now());
            }
        }
    }
    // The link watchdog starts counting afresh after every OPEN.
    m_nIdleTicks = 0;
    m_nLinkLost = 0;
}

QString CMonitorDlg::OpenFailureText() const {
    // The first line as it always was; below it the device, the reason and what helps.
    const CComm::OpenFailure& failure = m_comm.LastOpenFailure();
    const QStringList reason = failure.path.isEmpty()
                                   ? NoDeviceLines(PortResolver::LogicalName(m_byPort))
                                   : OpenFailureLines(failure.path, failure.error);
    return (QStringList{QString::asprintf("Com_Port %d Open Fail", m_byPort)} + reason).join(u'\n');
}

void CMonitorDlg::OnCloseButton() {
    if (m_comm.m_bConnected == 1) {
        m_comm.Close();
        m_nLinkLost = 0;
        m_observers.Closed(ConnectionObserver::Clock::now());
    }
}

void CMonitorDlg::AddConnectionObserver(ConnectionObserver* observer) {
    m_observers.Add(observer);
}

void CMonitorDlg::RemoveConnectionObserver(ConnectionObserver* observer) {
    m_observers.Remove(observer);
}
