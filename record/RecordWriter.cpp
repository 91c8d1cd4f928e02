/*
 * Moves records from the event thread to a recording's files through a bounded queue and one
 * writer thread. Push only appends under the mutex; the thread swaps the whole queue out and
 * writes it with the mutex released, so a slow disk does not hold up the caller. A full queue, a
 * file error or a removed folder stops the recording, and the files are then still closed on whole
 * rows. Finish lets the thread write what is queued, and Wait joins it. However many things go
 * wrong, the fault handler is called at most once, on the thread that found the fault.
 */
#include "record/RecordWriter.h"

#include "base/ErrorText.h"
#include "record/CaptureFormat.h"
#include "record/CsvFormat.h"
#include "record/RecordFiles.h"
#include "record/SignalFile.h"
#include "trends/TrendExport.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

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
// Lets the compiler work out the handler types from the braces, so that lambdas can be listed
// without naming them.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// One output file, made new (an existing file is never replaced); remembers the first error.
class Output {
public:
    Output(const std::filesystem::path& folder, const char* name) : m_name(name) {
        // The x makes opening an existing file fail, and the e closes the file in programs started
        // from this one.
        m_file.reset(std::fopen((folder / name).c_str(), "wbxe"));
        if (!m_file) {
            m_error = errno;
        }
    }

    // Writes one whole row or read.
    void Write(const void* data, std::size_t size) {
        if (m_error != 0) {
            return;
        }
        // fwrite may only fill the buffer, so a full disk can show up here, at a flush or at the
        // close; m_error keeps the first error from any of them.
        if (std::fwrite(data, 1, size, m_file.get()) != size) {
            m_error = errno;
            return;
        }
        m_written += static_cast<off_t>(size);
        m_ends.push_back(m_written);
    }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Hands what is written to the system; it is whole there, as the writes end with whole rows.
    void Flush() {
        if (m_error != 0) {
            return;
        }
        if (std::fflush(m_file.get()) != 0) {
            m_error = errno;
            return;
        }
        // Everything up to here has left the buffer, so the ends of earlier rows are no longer
        // needed for cutting the file back.
        m_kept = m_written;
        m_ends.clear();
    }
    // The file's name was removed (with its folder, as a rule) while it was open.
    bool Unlinked() const {
        struct stat status {};
        return m_file && ::fstat(::fileno(m_file.get()), &status) == 0 && status.st_nlink == 0;
    }
    // Closes the file. After an error a row or read that reached the file in part is dropped,
    // so the file ends with a whole one; a failing close counts as an error too.
    void Close() {
        if (!m_file) {
            return;
        }
        Flush();
        if (m_error != 0) {
            // Drops what is still buffered; otherwise fclose would try to write it again after the
            // file was cut.
            __fpurge(m_file.get());
            const int fd = ::fileno(m_file.get());
            struct stat status {};
            off_t whole = m_kept;
            if (::fstat(fd, &status) == 0) {
                // The ends rise, so the last one that fits wins: with 1000 bytes kept, rows ending
                // at 1100, 1200 and 1300 and a file of 1250 bytes, the file is cut to 1200. If
                // none fits, it goes back to the last flush.
                for (const off_t end : m_ends) {
                    if (end <= status.st_size) {
                        whole = end;
                    }
                }
            }
            [[maybe_unused]] const int truncated = ::ftruncate(fd, whole);
        }
        // release gives up ownership first, so the file is not closed a second time by the
        // pointer. An earlier error is not replaced by one from the close.
        if (std::fclose(m_file.release()) != 0 && m_error == 0) {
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
    off_t m_written = 0;       // bytes of the rows written
    off_t m_kept = 0;          // bytes handed to the system at the last flush
    std::vector<off_t> m_ends; // where each row written since then ends
};

// One fault naming every file affected: the files of each reason together.
RecordFault Together(const std::vector<RecordFault>& faults) {
    // Keeps the order in which the reasons first came up. A file already listed under a reason is
    // not added again.
    std::vector<std::pair<std::string, std::string>> byReason; // reason, files
    for (const RecordFault& fault : faults) {
        const auto same = std::find_if(byReason.begin(), byReason.end(), [&](const auto& group) {
            return group.first == fault.reason;
        });
        if (same == byReason.end()) {
            byReason.emplace_back(fault.reason, fault.file);
        } else if (same->second.find(fault.file) == std::string::npos) {
            same->second += ", " + fault.file;
        }
    }
    // Needs at least one fault, as it reads the first group. Files A and B failing for reason X
    // and C for Y give file "A, B" and reason "X; C: Y".
    RecordFault together{byReason.front().second, byReason.front().first};
    for (std::size_t index = 1; index < byReason.size(); ++index) {
        together.reason += "; " + byReason[index].second + ": " + byReason[index].first;
    }
    return together;
}
} // namespace

RecordWriter::RecordWriter(std::filesystem::path folder,
                           std::chrono::system_clock::time_point start, FaultHandler onFault,
                           std::size_t capacity)
    : m_folder(std::move(folder)), m_start(start), m_onFault(std::move(onFault)),
      m_capacity(capacity), m_wakeSize(std::max<std::size_t>(1, capacity / 4)) {
    // The wake size is a quarter of the capacity but at least 1: 1000 gives 250, and 3 gives 1.
    // The thread starts last, because it uses the queue and the sizes at once.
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
            // Equal, not at least: one notice is sent as the queue passes the mark, not one for
            // each record after it.
            wake = m_queue.size() == m_wakeSize;
        } else {
            // Set under the mutex, so the writer cannot miss it between testing its condition and
            // going to sleep. The record that did not fit is lost.
            m_stopped.store(true);
        }
    }
    if (m_stopped.load()) {
        // Called with the mutex released, so the fault handler does not run under it.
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
        // From here on Push refuses records, so the queue can only shrink.
        m_finishing = true;
    }
    m_wake.notify_one();
}

void RecordWriter::Wait() {
    // Makes a second call harmless, such as the destructor's after an explicit wait.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void RecordWriter::Stop(const RecordFault& fault) {
    m_stopped.store(true);
    // exchange lets only the first caller through, whether that is the pushing thread or the
    // writer.
    if (!m_faultReported.exchange(true) && m_onFault) {
        m_onFault(fault);
    }
}

void RecordWriter::Run() {
    WriteFiles();
    // Set after WriteFiles has returned, when its files have been closed.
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
    // The headers count as first rows, so cutting a file back after an error treats them like any
    // other row.
    frames.Write(csv::FramesHeader());
    trend.Write(csv::TrendHeader());
    events.Write(EventsCsvHeader().toStdString() + "\n");
    const std::vector<std::uint8_t> header = capture::Header();
    capture.Write(header.data(), header.size());

    edf::SignalRecording signalRecording(m_folder / kSignalsFile, m_start);
    std::vector<RecordItem> batch;
    std::vector<std::uint8_t> captureBytes;
    // Held back until the end; a later text replaces an earlier one.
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
    const auto failed = [&] {
        return !signalRecording.Error().empty() ||
               std::any_of(outputs.begin(), outputs.end(),
                           [](const Output* output) { return output->Fault().has_value(); });
    };
    // Writing to a file whose name is gone still succeeds, so this has to be asked for. The signal
    // file is left out until it has a descriptor.
    const auto removed = [&] {
        struct stat status {};
        return std::any_of(outputs.begin(), outputs.end(),
                           [](const Output* output) { return output->Unlinked(); }) ||
               (signalRecording.Descriptor() >= 0 &&
                ::fstat(signalRecording.Descriptor(), &status) == 0 && status.st_nlink == 0);
    };
    std::vector<RecordFault> faults;
    bool folderRemoved = false;
    auto lastFlush = Clock::now();
    // True from the start, because the headers are already waiting in the buffers.
    bool unflushed = true;
    bool finishing = false;
    while (!finishing) {
        {
            std::unique_lock lock(m_mutex);
            // Wakes when the queue is a quarter full, on finishing or on a stop, and otherwise
            // when the next flush is due, so a slow trickle of records still reaches the files.
            m_wake.wait_until(lock, lastFlush + kFlushPeriod, [this] {
                return m_queue.size() >= m_wakeSize || m_finishing || m_stopped.load();
            });
            unflushed = unflushed || !m_queue.empty();
            // The batch is empty at this point, so the swap leaves an empty queue and the mutex is
            // held only briefly.
            batch.swap(m_queue);
            // Read under the same lock as the swap: if it is set, no record can follow, and this
            // batch is the last.
            finishing = m_finishing;
        }
        if (m_stopped.load()) {
            // After an overflow the records still queued are given up; what was written before is
            // closed below.
            batch.clear();
            break;
        }
        for (RecordItem& item : batch) {
            std::visit(write, item);
        }
        batch.clear();
        const auto now = Clock::now();
        // The last batch is flushed whatever the time, and an idle period costs no flush.
        if (finishing || now - lastFlush >= kFlushPeriod) {
            if (unflushed) {
                for (Output* output : outputs) {
                    output->Flush();
                }
                signalRecording.WriteComplete();
                unflushed = false;
            }
            lastFlush = now;
            if (removed()) {
                folderRemoved = true;
                faults.push_back({m_folder.string(), "the folder was removed while recording"});
                // Only marks the stop. The report waits until the files are closed, so that one
                // fault can name every file affected.
                m_stopped.store(true);
                break;
            }
        }
        if (failed()) {
            m_stopped.store(true);
            break;
        }
    }
    // What came before a stop is still worth finishing: every file ends whole.
    for (Output* output : outputs) {
        // Closed before the fault is asked for, because flushing and closing can fail too.
        output->Close();
        if (const auto fault = output->Fault()) {
            faults.push_back(*fault);
        }
    }
    // A signal file not begun before its folder went has nowhere to go.
    const bool signalsGone = folderRemoved && signalRecording.Descriptor() < 0;
    if (!signalsGone && !signalRecording.Finish()) {
        faults.push_back({kSignalsFile, signalRecording.Error()});
    }
    // Written after the other files are closed, and also after a stop if a text had arrived by
    // then. In a removed folder there is no place for it.
    if (!summary.empty() && !folderRemoved) {
        Output summaryFile(m_folder, kSummaryFile);
        summaryFile.Write(summary);
        summaryFile.Close();
        if (const auto fault = summaryFile.Fault()) {
            faults.push_back(*fault);
        }
    }
    // If an overflow was reported already, this second report is dropped by Stop.
    if (!faults.empty()) {
        Stop(Together(faults));
    }
}
