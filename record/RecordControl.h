#pragma once

#include "comm/ConnectionObserver.h"
#include "record/FaultHandOver.h"
#include "record/RecordSession.h"
#include "record/TrendFeed.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// The window's recording, on the event thread: on or off, the folder, and one session per
// connection (from its opening to its closing), each in its own YYYY-MM-DD_HH-MM-SS folder.
// The window passes on what its connection sees; nothing here needs a widget.
class RecordControl final : public ConnectionObserver {
public:
    using Clock = ConnectionObserver::Clock;
    // Told on the event thread when a recording stops on a fault; recording is then off.
    using FaultHandler = std::function<void(const RecordFault&)>;

    explicit RecordControl(FaultHandler onFault);
    // Finishes every session, waiting for the writers (at exit the files must be whole).
    ~RecordControl();
    RecordControl(const RecordControl&) = delete;
    RecordControl& operator=(const RecordControl&) = delete;

    void SetFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    const std::filesystem::path& Folder() const { return m_folder; }
    // Turning it on while connected starts a session at once; off ends the running one.
    void SetEnabled(bool enabled, bool connected, Clock::time_point now);
    bool Enabled() const { return m_enabled; }
    // Ends the running session and waits until every session has finished its files.
    void FinishAll();
    // The folder of the running session, or nothing.
    std::optional<std::filesystem::path> SessionFolder() const;
    // Each session also keeps the events of these trends and, when it ends, their statistics.
    // The feed must see each call of the connection before this control does (it comes first
    // among the window's observers), so that a connection's last events reach its recording.
    void FollowTrends(TrendFeed& feed);

    void ConnectionOpened(Clock::time_point at) override;
    void ConnectionClosed(Clock::time_point at) override;
    void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) override;
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) override;
    void Command(protocol::DeviceCommand command, Clock::time_point sent) override;
    void LinkLost(Clock::time_point at) override;
    void LinkRestored(Clock::time_point at) override;

private:
    void Begin(Clock::time_point at);
    void End(Clock::time_point at);
    void OnFault(std::uint64_t session, const RecordFault& fault);

    FaultHandler m_onFault;
    // Faults come from the writers' threads, tagged with their session; this object's thread
    // handles them. It outlives the sessions, whose writers may report while they finish.
    FaultHandOver m_faults{
        [this](std::uint64_t session, const RecordFault& fault) { OnFault(session, fault); }};
    std::filesystem::path m_folder;
    bool m_enabled = false;
    TrendFeed* m_feed = nullptr;
    std::unique_ptr<RecordSession> m_session;
    std::uint64_t m_sessions = 0; // sessions begun, the running one included
    // Ended sessions whose writers may still be finishing; released once they have.
    std::vector<std::unique_ptr<RecordSession>> m_ending;
};
