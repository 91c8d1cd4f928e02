#pragma once

#include "comm/Comm.h"
#include "comm/ModuleConnection.h"
#include "devices/PortResolver.h"
#include "publish/Publisher.h"
#include "record/FaultHandOver.h"
#include "record/RecordSession.h"
#include "record/TrendFeed.h"
#include "tools/rec/RecOptions.h"
#include "trends/TrendCore.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>

// The headless recorder: follows the module with the connection core the window uses and
// records the connection with its trends; the trends' summary goes to stderr when it ends.
class Recorder : public QObject {
public:
    // Exit statuses besides 0 (done) and 2 (bad arguments).
    static constexpr int kFailed = 1;
    static constexpr int kSilent = 3;

    // `trendOut` receives the trend rows when not null; `publishing` sends the connection to a
    // broker as well.
    Recorder(rec::RecOptions options, const PortResolver& ports, const AlarmSettings& alarms,
             std::FILE* trendOut,
             std::optional<publish::Publisher::Options> publishing = std::nullopt);
    ~Recorder() override;

    // Opens the port, sends the start commands and starts recording; false (with a stderr
    // line) when the port or the folder cannot be used.
    bool Start();
    // Finishes every file and ends the event loop with `exitCode`.
    void Stop(int exitCode);
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    void OnFault(const RecordFault& fault);
    void OnPublishState(publish::Publisher::State state, const std::string& text);
    void StopPublishing();

    rec::RecOptions m_options;
    std::FILE* m_trendOut;
    std::filesystem::path m_folder;
    CComm m_comm;
    ModuleConnection m_connection{m_comm};
    std::uint8_t m_port = 1;
    TrendCore m_trends;
    TrendFeed m_feed{m_trends};
    // The writer's thread may report: the event thread acts on it.
    FaultHandOver m_faults{[this](std::uint64_t, const RecordFault& fault) { OnFault(fault); }};
    std::unique_ptr<RecordSession> m_session;
    bool m_filesFailed = false;
    std::unique_ptr<publish::Publisher> m_publisher;
    QTimer m_duration;
};
