#include "FrameReceiverCore.h"
#include "MessageBox.h"
#include "MonitorDlg.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// A command frame: STX, five text characters, ETX.
constexpr std::uint32_t kCommandTextLength = 5;
constexpr std::uint32_t kCommandFrameLength = kCommandTextLength + 2;
// First characters of the commands that set the module up.
constexpr char kAveragingCommand = '2';
constexpr char kAutoGainOffCommand = '1';
constexpr char kAutoGainOnCommand = '0';
} // namespace

void CMonitorDlg::SendDeviceCommand(const char* text) {
    if (m_comm.m_bConnected == 0) {
        AfxMessageBox(QStringLiteral("Not Connected Comport."));
        return;
    }
    m_abCmd[0] = FrameReceiver::kStx;
    for (std::uint32_t index = 0; index < kCommandTextLength; ++index) {
        m_abCmd[1 + index] = static_cast<std::uint8_t>(text[index]);
    }
    m_abCmd[kCommandFrameLength - 1] = FrameReceiver::kEtx;
    // Kept even when it could not go now: the module is to be set so once it is back.
    if (text[0] == kAveragingCommand) {
        m_sentAveraging = text;
    } else if (text[0] == kAutoGainOnCommand || text[0] == kAutoGainOffCommand) {
        m_sentGain = text;
    }
    if (m_comm.WritePort(m_abCmd.data(), kCommandFrameLength) == 0) {
        ReportUnsentCommand(text, m_comm.LastWriteError());
    } else if (m_observer != nullptr) {
        m_observer->Command(std::string_view(text, kCommandTextLength),
                            ConnectionObserver::Clock::now());
    }
}

void CMonitorDlg::ResendSettings() {
    // Copies: sending rewrites the members.
    const std::array<std::string, 2> sent{m_sentAveraging, m_sentGain};
    for (const std::string& text : sent) {
        if (!text.empty()) {
            SendDeviceCommand(text.c_str());
        }
    }
}

void CMonitorDlg::ReportUnsentCommand(const char* text, int error) {
    const QString command = QString::fromLatin1(text, kCommandTextLength);
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    std::fprintf(stderr, "%s: command %s not sent: %s\n", program_invocation_short_name,
                 qPrintable(command), qPrintable(reason));
    // While the device is gone the link's own state says so; a box per click would not help.
    if (m_comm.PortHealthy() && error != EIO && error != ENXIO && error != ENODEV) {
        AfxMessageBox(QStringLiteral("Command %1 was not sent to the module: %2.")
                          .arg(command, reason));
    }
}

void CMonitorDlg::OnCmdCall() {
    SendDeviceCommand("7CALL");
}
void CMonitorDlg::OnCmdNext() {
    SendDeviceCommand("8NEXT");
}
void CMonitorDlg::OnCmdStop() {
    SendDeviceCommand("9STOP");
}
void CMonitorDlg::OnAutoGainOff() {
    SendDeviceCommand("1MANU");
}
void CMonitorDlg::OnAutoGainOn() {
    SendDeviceCommand("0AUTO");
}
void CMonitorDlg::OnAvg2() {
    SendDeviceCommand("2AVG0");
}
void CMonitorDlg::OnAvg4() {
    SendDeviceCommand("2AVG1");
}
void CMonitorDlg::OnAvg8() {
    SendDeviceCommand("2AVG2");
}
void CMonitorDlg::OnAvg16() {
    SendDeviceCommand("2AVG3");
}
