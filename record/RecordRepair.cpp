/*
 * Mends a recording in place: the signal file's own repair is tried first, then the capture is
 * replayed for whatever is still missing. The replay takes the stored bytes through the framer,
 * the frame decoder, the status changes and the trend code, and keeps the frames, seconds and
 * events in memory. The signal file and the summary are then written from these. The capture has
 * to be read to its end before either is written, as the last seconds and the closing trend events
 * come out only there.
 */
#include "record/RecordRepair.h"

#include "base/ErrorText.h"
#include "record/CaptureFormat.h"
#include "record/FrameDescription.h"
#include "record/RecordFiles.h"
#include "record/SignalFile.h"
#include "record/StatusChanges.h"
#include "trends/TrendAggregator.h"
#include "trends/TrendCore.h"
#include "trends/TrendExport.h"

#include "protocol/Framer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// The opening's wall-clock time, from the folder's name (YYYY-MM-DD_HH-MM-SS, perhaps with _N
// after it), else from the capture's last change less its last read's time.
std::chrono::system_clock::time_point Opening(const fs::path& folder,
                                              std::chrono::microseconds lastRead) {
    std::tm local{};
    // A negative value lets mktime work out whether daylight saving time applied, which the
    // folder's name does not tell.
    local.tm_isdst = -1;
    const std::string name = folder.filename().string();
    // strptime stops where the format ends and accepts text after it, so a name ending in _2 gives
    // the same time as one without.
    if (strptime(name.c_str(), "%Y-%m-%d_%H-%M-%S", &local) != nullptr) {
        return std::chrono::system_clock::from_time_t(std::mktime(&local));
    }
    std::error_code ignored;
    const auto changed = fs::last_write_time(folder / kCaptureFile, ignored);
    // A capture last changed at 14:10:00 whose last read came 600 s after the opening gives
    // 14:00:00.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
               std::chrono::file_clock::to_sys(changed)) -
           lastRead;
}

// Writes `text` into a new file; the reason when it could not.
std::string WriteNewFile(const fs::path& path, const std::string& text) {
    // O_EXCL turns an existing file into an error, so its content is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return ErrorText(errno);
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked for, so the loop goes on from there: of 5000 bytes,
    // 4096 taken leave 904 for the next call.
    while (written < text.size()) {
        const ssize_t now = ::write(fd, text.data() + written, text.size() - written);
        if (now < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            return ErrorText(error);
        }
        written += static_cast<std::size_t>(now);
    }
    if (::close(fd) != 0) {
        return ErrorText(errno);
    }
    return {};
}

// The recording worked out again from its capture.
class Rebuild {
public:
    Rebuild(const AlarmSettings& alarms) : m_trends(alarms) {}

    // Reads the capture; the reason when it cannot be read at all.
    std::string Read(const fs::path& capturePath) {
        std::ifstream in(capturePath, std::ios::binary);
        if (!in) {
            return ErrorText(errno);
        }
        capture::Reader reader(in);
        std::string error;
        if (!reader.ReadHeader(error)) {
            return error;
        }
        capture::Read read;
        // Any result but a read ends the loop, and the reads before it are still used. Only a
        // capture that cannot be opened or has a bad header makes this method fail.
        while (reader.Next(read, error) == capture::Reader::Result::Read) {
            m_end = read.time;
            for (const std::uint8_t byte : read.bytes) {
                // The framer's state outlives a read, so a frame may begin in one read and end in
                // the next; it takes the time of the read being fed when it is handed over.
                protocol::FeedFramer(m_framer, byte, [&] { Frame(read.time); });
            }
        }
        for (const TrendSecond& second : m_aggregator.Finish(m_end)) {
            Second(second);
        }
        // Has to follow the aggregator's last seconds: they can raise events of their own, and
        // they count towards the end time (90 seconds held give 90.0).
        Events(m_trends.Finish(static_cast<double>(m_seconds.size())));
        return {};
    }

    void WriteSignals(edf::SignalRecording& signalFile) const {
        for (const FrameRow& row : m_frames) {
            signalFile.AddFrame(row);
        }
        for (const TrendSecond& second : m_seconds) {
            signalFile.AddSecond(second);
        }
        for (const RecordEvent& event : m_events) {
            signalFile.AddEvent(event);
        }
    }
    std::chrono::microseconds End() const { return m_end; }
    std::string Summary() const {
        return SummaryJson(m_trends.Statistics()).toJson().toStdString();
    }

private:
    // Does for a replayed frame what RecordSession::Frame does for a live one, but collects the
    // results in place of queueing them.
    void Frame(std::chrono::microseconds time) {
        const protocol::DecodedFrame frame =
            protocol::DecodeFrameBody(std::span<const std::uint8_t, protocol::kFrameDataLength>(
                m_framer.m_abFrame.data(), protocol::kFrameDataLength));
        FrameRow row = DescribeFrame(frame);
        // Taken before the row is added, so the first frame gets index 0. The status event below
        // carries the same index.
        row.frame = m_frames.size();
        row.time = time;
        if (auto text = m_status.Next(row.status)) {
            m_events.push_back({time, std::move(*text), row.frame});
        }
        m_frames.push_back(row);
        for (const TrendSecond& second : m_aggregator.Add(time, frame)) {
            Second(second);
        }
    }
    void Second(const TrendSecond& second) {
        m_seconds.push_back(second);
        Events(m_trends.Feed(second));
    }
    void Events(const std::vector<TrendEvent>& events) {
        for (const TrendEvent& event : events) {
            // Trend events count in seconds, the recording's events in microseconds: 12.5 becomes
            // 12500000.
            m_events.push_back({std::chrono::microseconds(std::llround(event.seconds * 1e6)),
                                event.text.toStdString(), std::nullopt});
        }
    }

    protocol::FramerState m_framer;
    StatusChanges m_status;
    TrendAggregator m_aggregator;
    TrendCore m_trends;
    std::vector<FrameRow> m_frames;
    std::vector<TrendSecond> m_seconds;
    std::vector<RecordEvent> m_events;
    std::chrono::microseconds m_end{};
};
} // namespace

RepairResult RepairRecording(const fs::path& folder, const AlarmSettings& alarms) {
    RepairResult result;
    std::error_code ignored;
    const auto problem = [&](const char* file, const std::string& reason) {
        result.problems.push_back((folder / file).string() + ": " + reason);
    };
    const bool hasCapture = fs::exists(folder / kCaptureFile, ignored);
    if (!hasCapture && !fs::exists(folder / kFramesFile, ignored)) {
        result.problems.push_back(folder.string() + ": holds no recording");
        return result;
    }
    // True when the signal file is not to be rebuilt, which includes one that its own repair could
    // not mend.
    bool signalsWhole = false;
    if (fs::exists(folder / kSignalsFile, ignored)) {
        std::string error;
        // The test is whether a count came back, not whether it is above 0. On failure the exact
        // text of the error decides: one particular reason has the file removed and rebuilt, and
        // with any other it is kept and reported.
        if (const auto records = edf::RepairSignalFile(folder / kSignalsFile, error)) {
            result.done.push_back((folder / kSignalsFile).string() + ": " +
                                  std::to_string(*records) + " data records");
            signalsWhole = true;
        } else if (error != "not an EDF file") {
            problem(kSignalsFile, error);
            signalsWhole = true; // left as it is
        } else {
            // Made but not begun: its header never went out whole.
            fs::remove(folder / kSignalsFile, ignored);
        }
    }
    const bool hasSummary = fs::exists(folder / kSummaryFile, ignored);
    if (signalsWhole && hasSummary) {
        return result;
    }
    if (!hasCapture) {
        problem(kCaptureFile, "missing: nothing to rebuild from");
        return result;
    }
    Rebuild rebuild(alarms);
    if (const std::string error = rebuild.Read(folder / kCaptureFile); !error.empty()) {
        problem(kCaptureFile, error);
        return result;
    }
    if (!signalsWhole) {
        // Reached only when there was no signal file or its removal was tried above. The replay's
        // end time serves as the last read's time in case the folder's name holds no date.
        edf::SignalRecording signalFile(folder / kSignalsFile, Opening(folder, rebuild.End()));
        rebuild.WriteSignals(signalFile);
        if (signalFile.Finish()) {
            result.done.push_back((folder / kSignalsFile).string() + ": rebuilt from " +
                                  kCaptureFile);
        } else {
            problem(kSignalsFile, signalFile.Error());
        }
    }
    // Tried even if the signal file failed just now, so one bad file does not cost the other.
    if (!hasSummary) {
        if (const std::string error = WriteNewFile(folder / kSummaryFile, rebuild.Summary());
            error.empty()) {
            result.done.push_back((folder / kSummaryFile).string() + ": rebuilt from " +
                                  kCaptureFile);
        } else {
            problem(kSummaryFile, error);
        }
    }
    return result;
}
