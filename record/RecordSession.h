#pragma once

#include "comm/ConnectionObserver.h"
#include "record/RecordWriter.h"
#include "record/StatusChanges.h"
#include "trends/TrendAggregator.h"
#include "trends/TrendEvent.h"
#include "trends/TrendStatistics.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One recorded connection, on the event thread: turns what the connection sees (each read,
// each decoded frame, each command, the link's state) into records for the writer thread. It is
// made when the connection opens (or the recording starts) and closes with the connection.
class RecordSession final : public ConnectionObserver {
public:
    using TrendHandler = std::function<void(const TrendSecond&)>;

    // Starts recording into `folder`; `opened` is when the connection opened.
    RecordSession(std::filesystem::path folder, Clock::time_point opened,
                  RecordWriter::FaultHandler onFault, TrendHandler onTrend = nullptr,
                  std::size_t capacity = RecordWriter::kDefaultCapacity);
    // Finishes the recording (see Close) and waits for the writer.
    ~RecordSession();
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    void ConnectionOpened(Clock::time_point) override {}
    void ConnectionClosed(Clock::time_point at) override { Close(at); }
    void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) override;
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) override;
    void Command(protocol::DeviceCommand command, Clock::time_point sent) override;
    void LinkLost(Clock::time_point at) override;
    void LinkRestored(Clock::time_point at) override;
    // An event of the connection's trends, for events.csv and the signal file; `opened` is when
    // that connection opened, which its time counts from.
    void Trend(const TrendEvent& event, Clock::time_point opened);
    // The statistics for summary.json: the last ones given before Close are written.
    void Summary(const TrendStatistics& statistics);
    // Writes the last seconds and lets the writer finish every file; returns at once.
    void Close(Clock::time_point at);

    bool Stopped() const { return m_writer->Stopped(); }
    // The writer has finished every file.
    bool Finished() const { return m_writer->Finished(); }
    const std::filesystem::path& Folder() const { return m_writer->Folder(); }

private:
    std::chrono::microseconds Since(Clock::time_point at) const;
    void PushTrend(const std::vector<TrendSecond>& seconds);
    void Event(Clock::time_point at, std::string text);

    Clock::time_point m_opened;
    TrendHandler m_onTrend;
    std::unique_ptr<RecordWriter> m_writer;
    TrendAggregator m_trend;
    std::uint64_t m_frames = 0;
    StatusChanges m_statusChanges;
    bool m_closed = false;
};

// The folder name of a connection opened at `opened`, local time: YYYY-MM-DD_HH-MM-SS.
std::string SessionFolderName(std::chrono::system_clock::time_point opened);
