/*
 * Turns the calls of one connection into timed records and queues them for the writer thread,
 * which does the file work. Times are counted from the session's opening. A decoded frame feeds
 * three things: the status changes, the per-second trend and its own row. Closing flushes the
 * trend and then ends the queue, so the summary and the last trend events have to be handed over
 * before Close.
 */
#include "record/RecordSession.h"

#include "record/FrameDescription.h"
#include "trends/TrendExport.h"

#include <ctime>

namespace {
constexpr char kLinkLostText[] = "Link lost";
constexpr char kLinkRestoredText[] = "Link restored";
constexpr char kCommandPrefix[] = "Command ";
} // namespace

// The opening's age is taken off the wall clock: opened 40 s ago, with the wall clock now at
// 14:00:40, gives 14:00:00.
RecordSession::RecordSession(std::filesystem::path folder, Clock::time_point opened,
                             RecordWriter::FaultHandler onFault, TrendHandler onTrend,
                             std::size_t capacity)
    : m_opened(opened), m_onTrend(std::move(onTrend)) {
    // The wall clock of the opening, for the signal file's start.
    const auto wallOpened =
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - opened);
    m_writer =
        std::make_unique<RecordWriter>(std::move(folder), wallOpened, std::move(onFault), capacity);
}

RecordSession::~RecordSession() {
    // Does nothing if the session was closed before, so only the wait remains.
    Close(Clock::now());
    m_writer->Wait();
}

std::chrono::microseconds RecordSession::Since(Clock::time_point at) const {
    // Held at zero, so that something stamped before the opening does not get a negative time.
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(at - m_opened),
                    std::chrono::microseconds::zero());
}

void RecordSession::Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) {
    m_writer->Push(CaptureRead{Since(arrival), {bytes.begin(), bytes.end()}});
}

void RecordSession::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    FrameRow row = DescribeFrame(frame);
    // Counts from 0 in order of arrival; the status event below refers to the row by this index.
    row.frame = m_frames++;
    row.time = Since(arrival);
    if (auto statusText = m_statusChanges.Next(row.status)) {
        m_writer->Push(RecordEvent{row.time, std::move(*statusText), row.frame});
    }
    PushTrend(m_trend.Add(row.time, frame));
    m_writer->Push(std::move(row));
}

void RecordSession::Command(protocol::DeviceCommand command, Clock::time_point sent) {
    Event(sent, kCommandPrefix + std::string(protocol::CommandText(command)));
}

void RecordSession::LinkLost(Clock::time_point at) {
    Event(at, kLinkLostText);
}

void RecordSession::LinkRestored(Clock::time_point at) {
    Event(at, kLinkRestoredText);
}

void RecordSession::Trend(const TrendEvent& event, Clock::time_point opened) {
    const auto at = opened + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(event.seconds));
    // A recording begun after OPEN counts from its own start, as its other files do.
    TrendEvent own = event;
    // With the connection opened at 10:00:00 and this session at 10:01:00, an event at 75 s
    // becomes 15 s here, and one at 30 s becomes 0.
    own.seconds = std::chrono::duration<double>(Since(at)).count();
    m_writer->Push(EventsRow{EventCsvRow(own).toStdString() + "\n"});
    m_writer->Push(RecordEvent{Since(at), event.text.toStdString(), std::nullopt});
}

void RecordSession::Summary(const TrendStatistics& statistics) {
    m_writer->Push(SummaryText{SummaryJson(statistics).toJson().toStdString()});
}

void RecordSession::Close(Clock::time_point at) {
    if (m_closed) {
        return;
    }
    // Set first, so a second call, such as the destructor's, neither repeats the last seconds nor
    // finishes twice.
    m_closed = true;
    // Has to come before Finish, after which the writer refuses records.
    PushTrend(m_trend.Finish(Since(at)));
    m_writer->Finish();
}

void RecordSession::PushTrend(const std::vector<TrendSecond>& seconds) {
    for (const TrendSecond& second : seconds) {
        m_writer->Push(second);
        if (m_onTrend) {
            m_onTrend(second);
        }
    }
}

void RecordSession::Event(Clock::time_point at, std::string text) {
    m_writer->Push(RecordEvent{Since(at), std::move(text), std::nullopt});
}

std::string SessionFolderName(std::chrono::system_clock::time_point opened) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(opened);
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[32] = {};
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);
    return name;
}
