/*
 * Runs one recording without a window, from opening the port to the exit status. The constructor
 * only wires callbacks; Start prepares the folder, starts the publisher, opens the port and then
 * attaches the recording session to the connection. Trend events reach the session and the
 * publisher through m_feed, beside what both observe on the connection directly. The duration
 * timer, a silent link, a refused login and a file fault all end in Stop, which closes the
 * connection, finishes the files and leaves the Qt event loop.
 */
#include "tools/rec/Recorder.h"

#include "record/CsvFormat.h"
#include "record/RecordFiles.h"
#include "record/RecordFolder.h"
#include "trends/TrendExport.h"

#include <QCoreApplication>

#include <filesystem>

namespace {
using Clock = std::chrono::steady_clock;
constexpr char kProgram[] = "orteva-dazi-rec";
} // namespace

Recorder::Recorder(rec::RecOptions options, const PortResolver& ports, const AlarmSettings& alarms,
                   std::FILE* trendOut, std::optional<publish::Publisher::Options> publishing)
    : m_options(std::move(options)), m_trendOut(trendOut), m_trends(alarms) {
    if (publishing) {
        m_publisher = std::make_unique<publish::Publisher>(std::move(*publishing));
        m_comm.SetMaxPause(publish::Publisher::kLinePause);
        m_publisher->SetStateHandler(
            [this](publish::Publisher::State state, const std::string& text) {
                OnPublishState(state, text);
            });
    }
    PortResolver resolver = ports;
    // Upper-cased first, so com3 is taken as COM3 and gives port 3. A logical name that does not
    // begin with COM is given port 255.
    if (PortResolver::IsLogicalName(QString::fromStdString(m_options.device).toUpper())) {
        const QString name = QString::fromStdString(m_options.device).toUpper();
        m_port = name.startsWith(QLatin1String("COM"))
                     ? static_cast<std::uint8_t>(name.mid(3).toUInt())
                     : std::uint8_t{255};
    } else {
        // A device path is entered as COM1 in the local copy of the resolver, so the caller's own
        // mappings stay as they were.
        resolver.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(m_options.device));
    }
    // Captured by value: the local resolver is gone once the constructor returns, but lookups come
    // later.
    m_comm.SetDeviceLookup([resolver](std::uint8_t port) { return resolver.DevicePath(port); });
    // With --reconnect a device that went away is opened again when it returns, set up anew.
    m_comm.SetReconnect(m_options.reconnect);
    // Only the name is settled here; Start makes the folder or checks it.
    m_folder = m_options.out.empty()
                   ? std::filesystem::path(SessionFolderName(std::chrono::system_clock::now()))
                   : std::filesystem::path(m_options.out);

    m_comm.SetOpenFailureReport([](const CComm::OpenFailure& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(failure.Describe()));
    });
    m_comm.SetFailureReport([](const QString& text, const QString& caption) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, qPrintable(caption), qPrintable(text));
    });
    m_connection.Observers().Add(&m_feed);
    m_connection.SetUnsentHandler([](const UnsentCommand& unsent) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(unsent.Describe()));
    });
    m_connection.SetFirstFrameWait(m_options.waitFirst);
    m_connection.SetLinkLostHandler([this] {
        // With --reconnect a lost link does not end the run. Without it the message depends on
        // whether a frame has come since the port was opened, but the exit status is the same.
        if (!m_options.reconnect) {
            if (m_connection.FrameSinceOpen()) {
                std::fprintf(stderr, "%s: the link went silent\n", kProgram);
            } else {
                std::fprintf(stderr, "%s: no frame came from the module within %.1f s\n", kProgram,
                             std::chrono::duration<double>(m_options.waitFirst).count());
            }
            Stop(kSilent);
        }
    });
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, [this] { Stop(0); });
}

Recorder::~Recorder() {
    // Closed while the publisher is still attached, so it is there for whatever closing brings.
    m_connection.Close();
    StopPublishing();
}

void Recorder::StopPublishing() {
    if (m_publisher) {
        // Detached before it is ended, so the connection is not left calling a publisher that is
        // gone.
        m_connection.Observers().Remove(m_publisher.get());
        publish::Publisher::End(std::move(m_publisher)); // says offline
    }
}

bool Recorder::Start() {
    // Checked before the port is opened: a folder that cannot take the recording costs nothing.
    if (m_options.out.empty()) {
        std::string error;
        const auto made = MakeRecordingFolder(".", m_folder.string(), error);
        if (!made) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return false;
        }
        // The name actually made is kept, with the leading dot folded away: ./run becomes run.
        m_folder = made->lexically_normal();
    } else if (const auto parts = RecordingPartsIn(m_folder); !parts.empty()) {
        std::fprintf(stderr, "%s: %s already holds a recording (%s)\n", kProgram, m_folder.c_str(),
                     parts.front().c_str());
        return false;
    }
    if (m_publisher) {
        if (const std::string refusal = m_publisher->Start(); !refusal.empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, refusal.c_str());
            return false;
        }
        // Attached before the port is opened, so the publisher is in place from the first thing
        // the connection reports.
        m_connection.Observers().Add(m_publisher.get());
    }
    if (!m_connection.Open(m_port)) {
        // Only the folder made above is removed; one named with --out is left alone. The remove
        // call takes an empty directory only, and its failure does not matter here.
        if (m_options.out.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_folder, ignored); // the empty folder made for it
        }
        return false; // the channel's report has said why
    }
    const auto opened = m_connection.OpenedAt();
    RecordSession::TrendHandler onTrend;
    if (m_trendOut != nullptr) {
        std::fputs(csv::TrendHeader().c_str(), m_trendOut);
        std::fflush(m_trendOut);
        onTrend = [this](const TrendSecond& second) {
            std::fputs(csv::TrendRow(second).c_str(), m_trendOut);
            // Flushed row by row, because output into a pipe is otherwise held back until a buffer
            // fills.
            std::fflush(m_trendOut);
        };
    }
    m_session =
        std::make_unique<RecordSession>(m_folder, opened, m_faults.Reporter(), std::move(onTrend));
    // Set only now because the handler uses m_session without a test.
    m_feed.SetEventHandler(this, [this](const TrendEvent& event, Clock::time_point connected) {
        m_session->Trend(event, connected);
        if (m_publisher) {
            m_publisher->TrendEventRaised(event, connected);
        }
    });
    // The session is attached before the start commands go out, so it already observes the
    // connection when the module reacts to them.
    m_connection.Observers().Add(m_session.get());
    for (const protocol::DeviceCommand command : rec::StartCommands(m_options)) {
        m_connection.Send(command);
    }
    // The time runs from here, so a wait for the first frame counts towards it.
    if (m_options.duration) {
        m_duration.start(*m_options.duration);
    }
    return true;
}

void Recorder::Stop(int exitCode) {
    m_duration.stop();
    if (m_session) {
        // The trends finish first, so their last events reach the recording before its summary.
        m_connection.Observers().Remove(m_session.get());
        // No longer an observer, the session still takes trend events through m_feed's handler.
        // The connection must therefore be closed before the session is reset.
        m_connection.Close();
        m_session->Summary(m_trends.Statistics());
        m_session.reset(); // finishes every file
        // What failed in finishing them is told now: the event loop is ending.
        m_faults.Tell();
        // stdout may hold the trend rows (--csv -).
        std::fputs(SummaryJson(m_trends.Statistics()).toJson().constData(), stderr);
    }
    // The counts are read before StopPublishing gives the publisher away.
    if (m_publisher &&
        (m_publisher->PlethSamplesDropped() > 0 || m_publisher->MessagesDropped() > 0)) {
        std::fprintf(stderr, "%s: not published: %llu pleth samples, %llu numerics and events\n",
                     kProgram, static_cast<unsigned long long>(m_publisher->PlethSamplesDropped()),
                     static_cast<unsigned long long>(m_publisher->MessagesDropped()));
    }
    StopPublishing();
    // A file failure outranks the status asked for: a run that reached its duration with 0 still
    // ends with kFailed if a file could not be finished.
    QCoreApplication::exit(m_filesFailed ? kFailed : exitCode);
}

void Recorder::OnPublishState(publish::Publisher::State state, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    // A refused login does not mend itself.
    // Not from within the publisher's call: stopping ends the publisher.
    if (state == publish::Publisher::State::Refused) {
        // Bound to this object, so the call is dropped if the recorder is destroyed first.
        QTimer::singleShot(0, this, [this] { Stop(kFailed); });
    }
}

void Recorder::OnFault(const RecordFault& fault) {
    std::fprintf(stderr, "%s: recording stopped: %s: %s\n", kProgram, fault.file.c_str(),
                 fault.reason.c_str());
    m_filesFailed = true;
    // Once Stop has reset the session, a late fault only sets the flag and does not start Stop
    // again.
    if (m_session) {
        Stop(kFailed);
    }
}
