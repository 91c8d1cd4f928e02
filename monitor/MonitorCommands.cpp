/*
 * Sends the operator's commands to the module and follows what becomes of them. The button
 * handlers all go through SendDeviceCommand, which writes the frame and then tells the observers
 * or reports the failure. ResendSettings sends the remembered settings the same way once the port
 * has been reopened.
 */
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

void CMonitorDlg::SendDeviceCommand(protocol::DeviceCommand command) {
    if (m_comm.m_bConnected == 0) {
        AfxMessageBox(QStringLiteral("Not Connected Comport."));
        return;
    }
    const protocol::CommandFrame frame = protocol::FrameOf(command);
    std::copy(frame.begin(), frame.end(), m_abCmd.begin());
    // Remembered before the write, so a setting whose write fails is already noted for the next
    // ResendSettings.
    m_sentSettings.Remember(command);
    if (m_comm.WritePort(m_abCmd.data(), protocol::kCommandFrameLength) == 0) {
        ReportUnsentCommand(m_writtenCommands.Unsent(command, m_comm.LastWriteFailure()));
    } else {
        m_writtenCommands.Written(command);
        // Observers hear only of commands whose write succeeded.
        m_observers.Command(command, ConnectionObserver::Clock::now());
    }
}

void CMonitorDlg::ResendSettings() {
    for (const protocol::DeviceCommand command : m_sentSettings.Commands()) {
        SendDeviceCommand(command);
    }
}

void CMonitorDlg::ReportUnsentCommand(const UnsentCommand& unsent) {
    // Every failure goes to the terminal; the box below appears only for some.
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(unsent.Describe()));
    // While the device is gone the link's own state says so; a box per click would not help.
    const int error = unsent.error;
    // These three errors are what a device that has gone away typically gives.
    if (m_comm.PortHealthy() && error != EIO && error != ENXIO && error != ENODEV) {
        const std::string_view text = protocol::CommandText(unsent.command);
        QString box =
            QStringLiteral("Command %1 was not sent to the module: %2.")
                .arg(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                     unsent.reason);
        // The text becomes a sentence of its own, with a capital and a full stop; front() needs it
        // not to be empty.
        if (const QString dropped = unsent.DroppedText(); !dropped.isEmpty()) {
            box += u'\n' + dropped.front().toUpper() + dropped.mid(1) + u'.';
        }
        AfxMessageBox(box);
    }
}

// The event map ties this to a click on IDC_RR_INTERVAL.
void CMonitorDlg::OnCmdCall() {
    SendDeviceCommand(protocol::DeviceCommand::Call);
}
void CMonitorDlg::OnCmdNext() {
    SendDeviceCommand(protocol::DeviceCommand::Next);
}
void CMonitorDlg::OnCmdStop() {
    SendDeviceCommand(protocol::DeviceCommand::Stop);
}
void CMonitorDlg::OnAutoGainOff() {
    SendDeviceCommand(protocol::DeviceCommand::AutoGainOff);
}
void CMonitorDlg::OnAutoGainOn() {
    SendDeviceCommand(protocol::DeviceCommand::AutoGainOn);
}
void CMonitorDlg::OnAvg2() {
    SendDeviceCommand(protocol::DeviceCommand::Averaging2);
}
void CMonitorDlg::OnAvg4() {
    SendDeviceCommand(protocol::DeviceCommand::Averaging4);
}
void CMonitorDlg::OnAvg8() {
    SendDeviceCommand(protocol::DeviceCommand::Averaging8);
}
void CMonitorDlg::OnAvg16() {
    SendDeviceCommand(protocol::DeviceCommand::Averaging16);
}
