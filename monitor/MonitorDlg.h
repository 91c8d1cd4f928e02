#pragma once

#include "comm/Comm.h"
#include "comm/ConnectionFanOut.h"
#include "comm/ObservedConnection.h"
#include "comm/SentSettings.h"
#include "comm/UnsentCommand.h"
#include "devices/PortResolver.h"
#include "framework/Dialog.h"
#include "monitor/MonitorState.h"
#include "sound/BeepPlayer.h"

#include "protocol/DeviceCommand.h"
#include "protocol/LineSettings.h"

#include <QFont>
#include <QIcon>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QProgressBar;
struct TraceTools;

inline constexpr unsigned TIMER_BEAT = 0;
inline constexpr unsigned TIMER_REFRESH = 2;
inline constexpr int kTimerPeriodMs = static_cast<int>(protocol::kRefreshPeriod.count());
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The monitor window. Its behaviour is split by concern over the monitor/ sources: window
// (start, end, event map), fonts, connection, frame receiver, commands, trace, refresh, beat.
class CMonitorDlg : public CDialog, public MonitorState, public ObservedConnection {
public:
    // Without a beep player the window plays no sound.
    explicit CMonitorDlg(const PortResolver& ports = {},
                         std::unique_ptr<BeepPlayer> beepPlayer = nullptr,
                         QWidget* parent = nullptr);
    ~CMonitorDlg() override;

    // Window.
    bool OnInitDialog() override;
    void OnSysCommand(unsigned id);
    void OnDestroy() override;
    void DoDataExchange(DataExchange& dx) override;

    // Fonts and text colours.
    void CreateFonts();
    void AssignFont(int id, const std::optional<QFont>& font);
    void ApplyTextColours();
    void DeleteFonts();

    // Connection control.
    void OnPortSelChange();
    void OnOpen();
    void OnCloseButton();
    QString OpenFailureText() const;

    // Frame receiver.
    long OnCommReceive(std::uintptr_t wParam, std::intptr_t lParam);
    std::uint8_t ReadStreamByte();
    void DecodeFrame();
    std::optional<std::uint32_t> DecodeDigits(unsigned position, unsigned count) const;

    // Device commands.
    void SendDeviceCommand(protocol::DeviceCommand command);
    // One stderr line, and a box while the port is open and healthy.
    void ReportUnsentCommand(const UnsentCommand& unsent);
    // After the device came back: the averaging and gain the user chose since OPEN, again.
    void ResendSettings();
    void OnCmdCall();
    void OnCmdNext();
    void OnCmdStop();
    void OnAutoGainOff();
    void OnAutoGainOn();
    void OnAvg2();
    void OnAvg4();
    void OnAvg8();
    void OnAvg16();

    // Waveform trace.
    void PlotSample(std::optional<std::uint32_t> sample, TraceTools& tools);

    // Readings refresh and link watchdog.
    void OnTimer(unsigned id) override;

    // Beat indicator and beep.
    void PlayBeep();
    QString GetExeDirectory() const;
    void OnSoundOff();

    // The context menu: the window's own About item, then the features' items in the order
    // added; an item's shortcut works on the whole window. The item keeps its action.
    void AddMenuItem(QAction* item);

    // What the connection sees also goes to these observers (the trends, the recording), in
    // the order they were added.
    void AddConnectionObserver(ConnectionObserver* observer) override;
    void RemoveConnectionObserver(ConnectionObserver* observer) override;
    bool Connected() const override { return m_comm.m_bConnected != 0; }

    CComm m_comm;
    QComboBox* m_cbPort = nullptr;
    QProgressBar* m_progressBar = nullptr;
    std::optional<QFont> m_fontLarge;
    std::optional<QFont> m_fontMedium;
    std::optional<QFont> m_fontRx;
    std::optional<QFont> m_fontSmall;
    QIcon m_hIcon;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectEventMap();
    void AddAboutItem();

    class BatchOutput;
    // Set while a receive batch runs: its drawing objects and its beat.
    BatchOutput* m_batch = nullptr;
    std::unique_ptr<BeepPlayer> m_beepPlayer;
    // The last averaging and gain commands sent since OPEN.
    SentSettings m_sentSettings;
    WrittenCommands m_writtenCommands;
    ConnectionFanOut m_observers;
    std::vector<std::uint8_t> m_readBytes; // the batch's bytes, for the observer
};
