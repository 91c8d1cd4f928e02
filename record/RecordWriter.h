#pragma once

#include "record/RecordItems.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Why a recording stopped before its end.
struct RecordFault {
    std::string file; // the files concerned, or the folder
    std::string reason;
};

// Writes one connection's folder on a thread of its own: frames.csv, trend.csv, events.csv,
// capture.bin and signals.edf as the records come (handed to the system at least once a
// second), summary.json when the recording ends. Every file is made new: none is replaced.
//
// The producer hands records over through a bounded queue and never waits for the disk. The
// writer wakes once a flush period, or early when a quarter of the queue is taken. A full
// queue, a write error or a folder removed while recording (noticed at the next flush) stops
// the recording: every file is finished with what it holds whole (no part of a row or of a
// data record), the fault is reported once through the handler (from the producer's or the
// writer's thread) naming every file affected, and later records are refused.
class RecordWriter {
public:
    using FaultHandler = std::function<void(const RecordFault&)>;

    static constexpr std::size_t kDefaultCapacity = 16384;
    static constexpr std::chrono::milliseconds kFlushPeriod{500};

    RecordWriter(std::filesystem::path folder, std::chrono::system_clock::time_point start,
                 FaultHandler onFault, std::size_t capacity = kDefaultCapacity);
    // Finishes the recording and waits for the writer.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // False when the recording has stopped (now or before); never blocks on the disk.
    bool Push(RecordItem item);
    // Asks the writer to write what is queued and finish every file; returns at once.
    void Finish();
    // Waits until the writer has finished.
    void Wait();

    bool Stopped() const { return m_stopped.load(); }
    bool Finished() const { return m_finished.load(); }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    void Run();
    void WriteFiles();
    void Stop(const RecordFault& fault);

    const std::filesystem::path m_folder;
    const std::chrono::system_clock::time_point m_start;
    const FaultHandler m_onFault;
    const std::size_t m_capacity;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<RecordItem> m_queue;
    const std::size_t m_wakeSize; // queued records that wake the writer before its period
    bool m_finishing = false;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_faultReported{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
