#pragma once

#include "comm/Comm.h"
#include "comm/ConnectionFanOut.h"
#include "comm/SentSettings.h"
#include "comm/UnsentCommand.h"

#include "protocol/Framer.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// A connection to the module followed without a window: the channel hands every read to it,
// each frame is decoded once and told to the observers with the read's time, the link watchdog
// runs on the refresh period as the window's does, and the settings sent are sent again when
// the device comes back after a replug. Lives on the event thread.
class ModuleConnection : public QObject {
public:
    using Clock = ConnectionObserver::Clock;
    // A command that did not go out, why, and the commands dropped with it.
    using UnsentHandler = std::function<void(const UnsentCommand& unsent)>;

    explicit ModuleConnection(CComm& comm);
    ~ModuleConnection() override;

    ConnectionFanOut& Observers() { return m_observers; }
    void SetUnsentHandler(UnsentHandler handler) { m_onUnsent = std::move(handler); }
    // Called once the observers have been told that the open link was lost.
    void SetLinkLostHandler(std::function<void()> handler) { m_onLinkLost = std::move(handler); }
    // How long after an open the watchdog waits for the first frame before it starts counting:
    // a module that boots when the port opens is not lost before it speaks. None by default.
    void SetFirstFrameWait(std::chrono::milliseconds wait) { m_firstFrameWait = wait; }
    // Whether a frame has come since the last Open.
    bool FrameSinceOpen() const { return m_frameSinceOpen; }

    // Opens the port at the module's line settings; false leaves nothing open (the channel's
    // LastOpenFailure says why).
    bool Open(std::uint8_t port);
    // When the last Open succeeded; the observers were told the same time.
    Clock::time_point OpenedAt() const { return m_openedAt; }
    void Close();
    // Sends the command and keeps it for a replug if it sets the module up; false when it did
    // not go out (the unsent handler has been told).
    bool Send(protocol::DeviceCommand command);

protected:
    bool event(QEvent* event) override;

private:
    void Receive();
    void OnRefreshTick();

    struct Watchdog {
        std::uint32_t m_nIdleTicks = 0;
        std::uint32_t m_nLinkLost = 0;
    };

    CComm& m_comm;
    ConnectionFanOut m_observers;
    SentSettings m_sent;
    WrittenCommands m_written;
    UnsentHandler m_onUnsent;
    std::function<void()> m_onLinkLost;
    protocol::FramerState m_framer;
    Watchdog m_watchdog;
    QTimer m_refresh;
    Clock::time_point m_openedAt;
    std::chrono::milliseconds m_firstFrameWait{0};
    bool m_frameSinceOpen = false;
    std::vector<std::uint8_t> m_read; // the batch's bytes
};
