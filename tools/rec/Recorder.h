#pragma once

#include "Comm.h"
#include "MonitorState.h"
#include "PortResolver.h"
#include "RecOptions.h"
#include "RecordSession.h"
#include "TrendCore.h"
#include "TrendFeed.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

// The headless recorder: opens the port with the monitor's channel, runs every read through
// the monitor's receiver core and watchdog, and records the connection with its trends; the
// trends' summary goes to stderr when it ends.
class Recorder : public QObject {
public:
    // Exit statuses besides 0 (done) and 2 (bad arguments).
    static constexpr int kFailed = 1;
    static constexpr int kSilent = 3;

    // `trendOut` receives the trend rows when not null.
    Recorder(rec::RecOptions options, const PortResolver& ports, const AlarmSettings& alarms,
             std::FILE* trendOut);
    ~Recorder() override;

    // Opens the port, sends the start commands and starts recording; false (with a stderr
    // line) when the port or the folder cannot be used.
    bool Start();
    // Finishes every file and ends the event loop with `exitCode`.
    void Stop(int exitCode);
    int ExitCode() const { return m_exitCode; }
    const std::filesystem::path& Folder() const { return m_folder; }

protected:
    bool event(QEvent* event) override;

private:
    void OnCommReceive();
    void OnRefreshTick();
    bool OpenPort();
    // The --avg and --gain commands, at the start and after the device came back.
    void SendStartCommands();
    void OnFault(const RecordFault& fault);

    rec::RecOptions m_options;
    std::FILE* m_trendOut;
    std::filesystem::path m_folder;
    CComm m_comm;
    std::uint8_t m_port = 1;
    std::unique_ptr<MonitorState> m_state = std::make_unique<MonitorState>();
    TrendCore m_trends;
    TrendFeed m_feed{m_trends};
    std::unique_ptr<RecordSession> m_session;
    std::vector<std::uint8_t> m_read;  // the batch's bytes, for the capture
    QTimer m_refresh;
    QTimer m_duration;
    bool m_linkLost = false;
    int m_exitCode = 0;
};
