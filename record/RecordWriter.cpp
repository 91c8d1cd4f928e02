#include "record/RecordWriter.h"

#include "base/ErrorText.h"
#include "record/CaptureFormat.h"
#include "record/CsvFormat.h"
#include "record/RecordFiles.h"
#include "record/SignalFile.h"
#include "trends/TrendExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace {
using Clock = std::chrono::steady_clock;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A handler for each kind of record: a kind without one does not compile.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// One output file; remembers the first error.
class Output {
public:
    Output(const std::filesystem::path& folder, const char* name) : m_name(name) {
        m_file.reset(std::fopen((folder / name).c_str(), "wbe"));
        if (!m_file) {
            m_error = errno;
        }
    }

    void Write(const void* data, std::size_t size) {
        if (m_error == 0 && std::fwrite(data, 1, size, m_file.get()) != size) {
            m_error = errno;
        }
    }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Flush() {
        if (m_error == 0 && std::fflush(m_file.get()) != 0) {
            m_error = errno;
        }
    }
    // Closes the file; a failing close counts as an error too.
    void Close() {
        if (m_file && std::fclose(m_file.release()) != 0 && m_error == 0) {
            m_error = errno;
        }
    }

    std::optional<RecordFault> Fault() const {
        if (m_error == 0) {
            return std::nullopt;
        }
        return RecordFault{m_name, ErrorText(m_error)};
    }

private:
    const char* m_name;
    File m_file;
    int m_error = 0;
};
} // namespace

RecordWriter::RecordWriter(std::filesystem::path folder,
                           std::chrono::system_clock::time_point start, FaultHandler onFault,
                           std::size_t capacity)
    : m_folder(std::move(folder)), m_start(start), m_onFault(std::move(onFault)),
      m_capacity(capacity), m_wakeSize(std::max<std::size_t>(1, capacity / 4)) {
    m_queue.reserve(m_capacity);
    m_thread = std::thread(&RecordWriter::Run, this);
}

RecordWriter::~RecordWriter() {
    Finish();
    Wait();
}

bool RecordWriter::Push(RecordItem item) {
    if (m_stopped.load()) {
        return false;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing) {
            return false;
        }
        if (m_queue.size() < m_capacity) {
            m_queue.push_back(std::move(item));
            wake = m_queue.size() == m_wakeSize;
        } else {
            m_stopped.store(true);
        }
    }
    if (m_stopped.load()) {
        Stop({m_folder.string(), "the disk does not keep up: records are coming faster than "
                                 "they are written"});
        m_wake.notify_one();
        return false;
    }
    if (wake) {
        m_wake.notify_one();
    }
    return true;
}

void RecordWriter::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

void RecordWriter::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void RecordWriter::Stop(const RecordFault& fault) {
    m_stopped.store(true);
    if (!m_faultReported.exchange(true) && m_onFault) {
        m_onFault(fault);
    }
}

void RecordWriter::Run() {
    WriteFiles();
    m_finished.store(true);
}

void RecordWriter::WriteFiles() {
    std::error_code created;
    std::filesystem::create_directories(m_folder, created);
    if (created) {
        Stop({m_folder.string(), ErrorText(created.value())});
        return;
    }
    Output frames(m_folder, kFramesFile);
    Output trend(m_folder, kTrendFile);
    Output capture(m_folder, kCaptureFile);
    Output events(m_folder, kEventsFile);
    std::array<Output*, 4> outputs{&frames, &trend, &capture, &events};
    frames.Write(csv::FramesHeader());
    trend.Write(csv::TrendHeader());
    events.Write(EventsCsvHeader().toStdString() + "\n");
    const std::vector<std::uint8_t> header = capture::Header();
    capture.Write(header.data(), header.size());

    edf::SignalRecording signalRecording(m_start);
    std::vector<RecordItem> batch;
    std::vector<std::uint8_t> captureBytes;
    std::string summary;
    const Overloaded write{
        [&](const CaptureRead& read) {
            captureBytes.clear();
            capture::AppendRead(captureBytes, read.time, read.bytes);
            capture.Write(captureBytes.data(), captureBytes.size());
        },
        [&](const FrameRow& row) {
            frames.Write(csv::FramesRow(row));
            signalRecording.AddFrame(row);
        },
        [&](const TrendSecond& second) {
            trend.Write(csv::TrendRow(second));
            signalRecording.AddSecond(second);
        },
        [&](const RecordEvent& event) { signalRecording.AddEvent(event); },
        [&](const EventsRow& row) { events.Write(row.line); },
        [&](SummaryText& text) { summary = std::move(text.json); },
    };
    auto lastFlush = Clock::now();
    bool unflushed = true;
    bool finishing = false;
    while (!finishing) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, lastFlush + kFlushPeriod, [this] {
                return m_queue.size() >= m_wakeSize || m_finishing || m_stopped.load();
            });
            unflushed = unflushed || !m_queue.empty();
            batch.swap(m_queue);
            finishing = m_finishing;
        }
        if (m_stopped.load()) {
            batch.clear();
            break;
        }
        for (RecordItem& item : batch) {
            std::visit(write, item);
        }
        batch.clear();
        const auto now = Clock::now();
        if (finishing || now - lastFlush >= kFlushPeriod) {
            if (unflushed) {
                for (Output* output : outputs) {
                    output->Flush();
                }
                unflushed = false;
            }
            lastFlush = now;
        }
        for (Output* output : outputs) {
            if (const auto fault = output->Fault()) {
                Stop(*fault);
            }
        }
    }
    for (Output* output : outputs) {
        output->Close();
        if (const auto fault = output->Fault()) {
            Stop(*fault);
        }
    }
    // What came before a stop is still worth its signal file.
    std::string error;
    if (!signalRecording.Write((m_folder / kSignalsFile).string(), error)) {
        Stop({kSignalsFile, error});
    }
    if (!summary.empty()) {
        Output summaryFile(m_folder, kSummaryFile);
        summaryFile.Write(summary);
        summaryFile.Close();
        if (const auto fault = summaryFile.Fault()) {
            Stop(*fault);
        }
    }
}
