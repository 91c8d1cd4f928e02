/*
 * Runs at most one current recording session and forwards the connection's events to it. Begin
 * makes a folder and a session when a connection opens while recording is enabled, or when
 * recording is enabled on an open connection. End closes the session and parks it in m_ending,
 * where it stays until a later Begin finds it finished or FinishAll clears the list. A fault of
 * the current session switches recording off.
 */
#include "record/RecordControl.h"

#include "record/RecordFolder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {
// The controls alive. A program that ends in exit() without unwinding (Qt does so when it loses
// its display) still finishes their recordings on the way out.
std::mutex g_liveMutex;
std::vector<RecordControl*> g_live;

void FinishLiveRecordings() {
    std::vector<RecordControl*> live;
    {
        std::lock_guard lock(g_liveMutex);
        // Copied so that the lock is not held while the recordings finish.
        live = g_live;
    }
    for (RecordControl* control : live) {
        control->FinishAll();
    }
}
} // namespace

RecordControl::RecordControl(FaultHandler onFault) : m_onFault(std::move(onFault)) {
    // A static, so the exit handler is registered once however many controls are made.
    static const bool atExit = std::atexit(FinishLiveRecordings) == 0;
    (void)atExit;
    std::lock_guard lock(g_liveMutex);
    g_live.push_back(this);
}

RecordControl::~RecordControl() {
    {
        std::lock_guard lock(g_liveMutex);
        std::erase(g_live, this);
    }
    // With a feed, End asks it for its statistics, so the feed must outlive the control.
    FinishAll();
    if (m_feed != nullptr) {
        m_feed->SetEventHandler(this, nullptr);
    }
}

void RecordControl::SetEnabled(bool enabled, bool connected, Clock::time_point now) {
    // Enabling twice must not restart the running session, which Begin would end.
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (!enabled) {
        End(now);
    } else if (connected) {
        Begin(now);
    }
}

void RecordControl::FinishAll() {
    End(Clock::now());
    m_ending.clear();
}

std::optional<std::filesystem::path> RecordControl::SessionFolder() const {
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->Folder();
}

void RecordControl::FollowTrends(TrendFeed& feed) {
    m_feed = &feed;
    feed.SetEventHandler(this, [this](const TrendEvent& event, Clock::time_point opened) {
        if (m_session) {
            m_session->Trend(event, opened);
        }
    });
}

void RecordControl::ConnectionOpened(Clock::time_point at) {
    if (m_enabled) {
        Begin(at);
    }
}

void RecordControl::ConnectionClosed(Clock::time_point at) {
    End(at);
}

void RecordControl::Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) {
    if (m_session) {
        m_session->Read(bytes, arrival);
    }
}

void RecordControl::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    if (m_session) {
        m_session->Frame(frame, arrival);
    }
}

void RecordControl::Command(protocol::DeviceCommand command, Clock::time_point sent) {
    if (m_session) {
        m_session->Command(command, sent);
    }
}

void RecordControl::LinkLost(Clock::time_point at) {
    if (m_session) {
        m_session->LinkLost(at);
    }
}

void RecordControl::LinkRestored(Clock::time_point at) {
    if (m_session) {
        m_session->LinkRestored(at);
    }
}

void RecordControl::Begin(Clock::time_point at) {
    End(at);
    std::erase_if(m_ending, [](const auto& session) { return session->Finished(); });
    // Two connections within one second get folders of their own. A folder that cannot be made
    // is left to the writer, which reports why.
    const std::string name = SessionFolderName(std::chrono::system_clock::now());
    std::string ignored;
    const std::filesystem::path folder =
        MakeRecordingFolder(m_folder, name, ignored).value_or(m_folder / name);
    // The number tags this session's faults, so that OnFault can tell them from those of earlier
    // sessions.
    const std::uint64_t session = ++m_sessions;
    m_session = std::make_unique<RecordSession>(folder, at, m_faults.Reporter(session));
}

void RecordControl::End(Clock::time_point at) {
    if (m_session) {
        if (m_feed != nullptr) {
            m_session->Summary(m_feed->Core().Statistics());
        }
        m_session->Close(at);
        // The move leaves m_session null, so a second End does nothing and reads or frames that
        // still come are dropped.
        m_ending.push_back(std::move(m_session));
    }
}

void RecordControl::OnFault(std::uint64_t session, const RecordFault& fault) {
    // A session that ended before may still report on finishing its files.
    if (session == m_sessions && m_session) {
        // A late fault of session 3 while 4 is running does not get here and is only passed on.
        // m_session is tested as well because the number stays the latest after End.
        m_enabled = false;
        End(Clock::now());
    }
    if (m_onFault) {
        m_onFault(fault);
    }
}
