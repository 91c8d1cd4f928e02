/*
 * Follows a module's connection on the event thread. Open sets up the channel and resets the
 * remembered settings and the watchdog; each batch then arrives as a window message in event, and
 * Receive drains it, tells the observers the raw bytes and feeds the framer, whose frames are
 * decoded and told in turn. The refresh timer drives the check for a lost link, and a replug sends
 * the remembered settings again.
 */
#include "comm/ModuleConnection.h"

#include "protocol/LineSettings.h"
#include "protocol/LinkWatchdog.h"

ModuleConnection::ModuleConnection(CComm& comm) : m_comm(comm) {
    m_refresh.setInterval(protocol::kRefreshPeriod);
    connect(&m_refresh, &QTimer::timeout, this, &ModuleConnection::OnRefreshTick);
    m_comm.SetReopenedHandler([this] {
        // Commands returns a copy, so Send may remember each command again while the loop runs.
        for (const protocol::DeviceCommand command : m_sent.Commands()) {
            Send(command);
        }
    });
}

ModuleConnection::~ModuleConnection() {
    // An open connection is closed here and its observers told, so they must still exist.
    Close();
}

bool ModuleConnection::Open(std::uint8_t port) {
    const protocol::LineSettings& line = protocol::kModuleLine;
    m_comm.SetParams(port, line.baudRate, line.byteSize, line.parity, line.stopBits);
    m_comm.SetTargetWindow(this);
    m_comm.CreateEvents();
    if (m_comm.OpenPort() == 0) {
        return false;
    }
    m_sent.Clear();
    m_watchdog = {};
    m_frameSinceOpen = false;
    m_openedAt = Clock::now();
    m_observers.Opened(m_openedAt);
    m_refresh.start();
    return true;
}

void ModuleConnection::Close() {
    if (m_comm.m_bConnected == 0) {
        return;
    }
    m_refresh.stop();
    m_comm.Close();
    m_observers.Closed(Clock::now());
}

bool ModuleConnection::Send(protocol::DeviceCommand command) {
    // Remembered before the write, so a setting that fails to go out is still sent after a replug.
    m_sent.Remember(command);
    const protocol::CommandFrame frame = protocol::FrameOf(command);
    if (m_comm.WritePort(frame.data(), static_cast<std::uint32_t>(frame.size())) == 0) {
        const UnsentCommand unsent = m_written.Unsent(command, m_comm.LastWriteFailure());
        if (m_onUnsent) {
            m_onUnsent(unsent);
        }
        return false;
    }
    m_written.Written(command);
    m_observers.Command(command, Clock::now());
    return true;
}

bool ModuleConnection::event(QEvent* event) {
    return WindowMessage::Dispatch(event,
                                   [this](const WindowMessage& message) {
                                       if (message.Message() == WM_COMM_RECEIVE) {
                                           Receive();
                                       }
                                       return 1L;
                                   }) ||
           QObject::event(event);
}

void ModuleConnection::Receive() {
    const Clock::time_point arrival = m_comm.LastReadTime();
    m_read.clear();
    for (std::uint32_t pass = 0; pass < m_comm.LastReadCount(); ++pass) {
        if (m_comm.HasData()) {
            m_read.push_back(m_comm.GetByte());
        }
    }
    m_observers.Read(m_read, arrival);
    // Each frame completed in this batch gets the batch's arrival time, however many there are.
    for (const std::uint8_t byte : m_read) {
        protocol::FeedFramer(m_framer, byte, [&] {
            m_watchdog = {};
            m_frameSinceOpen = true;
            const std::span<const std::uint8_t, protocol::kFrameDataLength> body(
                m_framer.m_abFrame.data(), protocol::kFrameDataLength);
            m_observers.Frame(protocol::DecodeFrameBody(body), arrival);
        });
    }
}

void ModuleConnection::OnRefreshTick() {
    // Before the first frame, ticks are not counted until the wait is over; with the default of 0
    // they count from the first tick.
    if (!m_frameSinceOpen && Clock::now() - m_openedAt < m_firstFrameWait) {
        return;
    }
    if (!protocol::IdleTickFindsLinkLost(m_watchdog)) {
        return;
    }
    // Stays set until a frame or an Open resets the watchdog.
    m_watchdog.m_nLinkLost = 1;
    if (m_comm.m_bConnected != 0) {
        m_observers.LinkLost(Clock::now());
        if (m_onLinkLost) {
            m_onLinkLost();
        }
    }
}
