#include "Recorder.h"

#include "CsvFormat.h"
#include "FrameReceiverCore.h"
#include "RecordFiles.h"
#include "RefreshCore.h"
#include "TrendExport.h"
#include "WindowMessage.h"

#include <QCoreApplication>

#include <cstring>
#include <filesystem>

namespace {
using Clock = std::chrono::steady_clock;

// Line parameters as the window opens the port.
constexpr std::uint32_t kBaudRate = 38400;
constexpr std::uint8_t kByteSize = 8;
constexpr std::uint8_t kParityNone = 0;
constexpr std::uint8_t kOneStopBit = 0;
// The window's refresh period, which its watchdog counts in.
constexpr std::chrono::milliseconds kRefreshPeriod{100};
constexpr char kProgram[] = "orteva-dazi-rec";

// The channel's ring, keeping a copy of every byte the batch takes for the capture.
class CapturingChannel {
public:
    CapturingChannel(CComm& comm, std::vector<std::uint8_t>& bytes) : m_comm(comm), m_bytes(bytes) {}
    bool HasData() const { return m_comm.HasData(); }
    std::uint8_t GetByte() {
        const std::uint8_t byte = m_comm.GetByte();
        m_bytes.push_back(byte);
        return byte;
    }

private:
    CComm& m_comm;
    std::vector<std::uint8_t>& m_bytes;
};
} // namespace

Recorder::Recorder(rec::RecOptions options, const PortResolver& ports,
                   const AlarmSettings& alarms, std::FILE* trendOut)
    : m_options(std::move(options)), m_trendOut(trendOut), m_trends(alarms) {
    PortResolver resolver = ports;
    if (PortResolver::IsLogicalName(QString::fromStdString(m_options.device).toUpper())) {
        const QString name = QString::fromStdString(m_options.device).toUpper();
        m_port = name.startsWith(QLatin1String("COM")) ? static_cast<std::uint8_t>(name.mid(3).toUInt())
                                                       : std::uint8_t{255};
    } else {
        resolver.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(m_options.device));
    }
    m_comm.SetDeviceLookup([resolver](std::uint8_t port) { return resolver.DevicePath(port); });
    // With --reconnect a device that went away is opened again when it returns, set up anew.
    m_comm.SetReconnect(m_options.reconnect);
    m_comm.SetReopenedHandler([this] { SendStartCommands(); });
    m_folder = m_options.out.empty()
                   ? std::filesystem::path(SessionFolderName(std::chrono::system_clock::now()))
                   : std::filesystem::path(m_options.out);

    m_refresh.setInterval(kRefreshPeriod);
    connect(&m_refresh, &QTimer::timeout, this, &Recorder::OnRefreshTick);
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, [this] { Stop(0); });
}

Recorder::~Recorder() {
    m_comm.Close();
}

bool Recorder::OpenPort() {
    m_comm.SetParams(m_port, kBaudRate, kByteSize, kParityNone, kOneStopBit);
    m_comm.SetTargetWindow(this);
    m_comm.CreateEvents();
    return m_comm.OpenPort() != 0;
}

bool Recorder::Start() {
    std::error_code ignored;
    if (std::filesystem::exists(m_folder / kFramesFile, ignored)) {
        std::fprintf(stderr, "%s: %s already holds a recording\n", kProgram, m_folder.c_str());
        return false;
    }
    if (!OpenPort()) {
        return false;  // the channel has said why on stderr
    }
    const auto opened = Clock::now();
    RecordSession::TrendHandler onTrend;
    if (m_trendOut != nullptr) {
        std::fputs(csv::TrendHeader().c_str(), m_trendOut);
        std::fflush(m_trendOut);
        onTrend = [this](const TrendSecond& second) {
            std::fputs(csv::TrendRow(second).c_str(), m_trendOut);
            std::fflush(m_trendOut);
        };
    }
    m_session = std::make_unique<RecordSession>(
        m_folder, opened,
        [this](const RecordFault& fault) {
            // The writer's thread may report: the event thread acts on it.
            QMetaObject::invokeMethod(this, [this, fault] { OnFault(fault); }, Qt::QueuedConnection);
        },
        std::move(onTrend));
    m_feed.SetEventHandler([this](const TrendEvent& event, Clock::time_point connected) {
        m_session->Trend(event, connected);
    });
    m_feed.ConnectionOpened(opened);
    SendStartCommands();
    m_refresh.start();
    if (m_options.duration) {
        m_duration.start(*m_options.duration);
    }
    return true;
}

void Recorder::SendStartCommands() {
    for (const std::string& command : rec::StartCommands(m_options)) {
        std::array<std::uint8_t, 7> frame{FrameReceiver::kStx};
        std::copy(command.begin(), command.end(), frame.begin() + 1);
        frame.back() = FrameReceiver::kEtx;
        if (m_comm.WritePort(frame.data(), static_cast<std::uint32_t>(frame.size())) == 0) {
            std::fprintf(stderr, "%s: command %s not sent: %s\n", kProgram, command.c_str(),
                         std::strerror(m_comm.LastWriteError()));
            continue;
        }
        m_session->Command(command, Clock::now());
    }
}

void Recorder::Stop(int exitCode) {
    m_exitCode = exitCode;
    m_refresh.stop();
    m_duration.stop();
    m_comm.Close();
    if (m_session) {
        m_feed.ConnectionClosed(Clock::now());
        m_session->Summary(m_trends.Statistics());
        m_session.reset();  // finishes every file
        // stdout may hold the trend rows (--csv -).
        std::fputs(SummaryJson(m_trends.Statistics()).toJson().constData(), stderr);
    }
    QCoreApplication::exit(exitCode);
}

void Recorder::OnFault(const RecordFault& fault) {
    std::fprintf(stderr, "%s: recording stopped: %s: %s\n", kProgram, fault.file.c_str(),
                 fault.reason.c_str());
    if (m_session) {
        Stop(kFailed);
    }
}

bool Recorder::event(QEvent* event) {
    if (event->type() != WindowMessage::EventType()) {
        return QObject::event(event);
    }
    auto* message = static_cast<WindowMessage*>(event);
    if (message->BeginDispatch()) {
        if (message->Message() == WM_COMM_RECEIVE) {
            OnCommReceive();
        }
        message->EndDispatch(1);
    }
    return true;
}

void Recorder::OnCommReceive() {
    const auto arrival = m_comm.LastReadTime();
    m_read.clear();
    CapturingChannel channel(m_comm, m_read);
    FrameReceiver::TransferStream(*m_state, channel, m_comm.LastReadCount());
    if (!m_session) {
        return;
    }
    m_session->Read(m_read, arrival);

    // Nothing is drawn: each decoded frame goes to the recording.
    class RecordingOutput final : public FrameReceiver::FrameOutput {
    public:
        RecordingOutput(Recorder& recorder, Clock::time_point arrival)
            : m_recorder(recorder), m_arrival(arrival) {}
        void PlotSample(std::optional<std::uint32_t>) override {}
        void SetBarLevel(std::uint8_t) override {}
        void FrameDecoded(const MonitorState& state) override {
            if (m_recorder.m_linkLost) {
                m_recorder.m_linkLost = false;
                m_recorder.m_session->LinkRestored(m_arrival);
            }
            m_recorder.m_feed.Frame(state, m_arrival);
            m_recorder.m_session->Frame(state, m_arrival);
        }

    private:
        Recorder& m_recorder;
        Clock::time_point m_arrival;
    };
    RecordingOutput output(*this, arrival);
    FrameReceiver::DrainStream(*m_state, output);
}

void Recorder::OnRefreshTick() {
    const bool wasLatched = m_state->m_nLinkLost == kMarkerSet;
    RefreshTick(*m_state, m_comm.m_bConnected != 0);
    if (!wasLatched && m_state->m_nLinkLost == kMarkerSet) {
        // The window shows "Err" now.
        m_linkLost = true;
        m_feed.LinkLost(Clock::now());
        m_session->LinkLost(Clock::now());
        if (!m_options.reconnect) {
            std::fprintf(stderr, "%s: the link went silent\n", kProgram);
            Stop(kSilent);
        }
    }
}
