#include "record/SignalFile.h"

#include <edflib.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace edf {

namespace {
using std::chrono::microseconds;

constexpr microseconds kRateWindow = std::chrono::seconds(2);
constexpr int kMaximumRate = 100000;
constexpr int kMaximumAnnotationSignals = 64;
// EDF+ annotation times are in units of 100 microseconds.
constexpr std::int64_t kOnsetUnitsPerSecond = 10000;
constexpr std::int64_t kMicrosecondsPerOnsetUnit = 100;
// The start's fraction of a second is kept in whole onset units, so that an annotation at the
// start does not fall before it.
constexpr std::int64_t kSubsecondUnitsPerOnsetUnit = 1000;

struct Annotation {
    std::int64_t onset = 0; // 100-microsecond units
    std::string text;
};

int Reading(const std::optional<std::uint32_t>& value, const SignalDefinition& definition) {
    if (!value) {
        return definition.digitalMinimum;
    }
    return static_cast<int>(
        std::min<std::uint32_t>(*value, static_cast<std::uint32_t>(definition.digitalMaximum)));
}

// Closes the handle whatever happens.
class EdfHandle {
public:
    explicit EdfHandle(int handle) : m_handle(handle) {}
    ~EdfHandle() {
        if (m_handle >= 0) {
            edfclose_file(m_handle);
        }
    }
    EdfHandle(const EdfHandle&) = delete;
    EdfHandle& operator=(const EdfHandle&) = delete;

    int Get() const { return m_handle; }
    // Finishes the file; false when the closing write failed.
    bool Close() {
        const int handle = m_handle;
        m_handle = -1;
        return edfclose_file(handle) == 0;
    }

private:
    int m_handle;
};

// Reads the finished file's header and annotations back.
bool WrittenWhole(const std::string& path, std::size_t records, std::size_t annotations) {
    edf_hdr_struct header{};
    if (edfopen_file_readonly(path.c_str(), &header, EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
        return false;
    }
    edfclose_file(header.handle);
    return header.datarecords_in_file == static_cast<long long>(records) &&
           header.annotations_in_file == static_cast<long long>(annotations);
}

std::string OpenError(int code) {
    switch (code) {
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY:
        return "cannot create the file";
    case EDFLIB_MAXFILES_REACHED:
        return "too many open signal files";
    case EDFLIB_FILE_ALREADY_OPENED:
        return "the file is already open";
    default:
        return "cannot open the file (EDFlib error " + std::to_string(code) + ")";
    }
}
} // namespace

void SignalRecording::AddFrame(const FrameRow& row) {
    if (!m_firstArrival) {
        m_firstArrival = row.time;
    } else if (m_measuredRate == 0) {
        if (row.time - *m_firstArrival > kRateWindow) {
            m_measuredRate = FrameRate();
        } else if (row.time > *m_firstArrival) {
            ++m_framesAfterFirst;
            m_lastArrival = row.time;
        }
    }
    // A frame without a wave sample leaves the wave at its previous height.
    if (row.pleth) {
        m_lastPleth = static_cast<std::int16_t>(std::min<std::uint32_t>(
            *row.pleth, static_cast<std::uint32_t>(kSignals[kPleth].digitalMaximum)));
    }
    m_pleth.push_back(m_lastPleth);
    if (row.beat) {
        m_beatFrames.push_back(row.frame);
    }
}

void SignalRecording::AddSecond(const TrendSecond& second) {
    m_seconds.push_back(second);
}

void SignalRecording::AddEvent(const RecordEvent& event) {
    m_events.push_back(event);
}

int SignalRecording::FrameRate() const {
    if (m_measuredRate != 0) {
        return m_measuredRate;
    }
    if (!m_firstArrival || m_lastArrival <= *m_firstArrival) {
        // All frames came in one read: nothing to measure by.
        return static_cast<int>(std::clamp<std::size_t>(m_pleth.size(), 1, kMaximumRate));
    }
    const double seconds = std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count();
    const auto rate = std::lround(static_cast<double>(m_framesAfterFirst) / seconds);
    return static_cast<int>(std::clamp<long>(rate, 1, kMaximumRate));
}

bool SignalRecording::Write(const std::string& path, std::string& error) const {
    const int rate = FrameRate();
    const std::size_t pleth = m_pleth.size();
    const std::size_t records = std::max<std::size_t>(
        {1, m_seconds.size(),
         (pleth + static_cast<std::size_t>(rate) - 1) / static_cast<std::size_t>(rate)});

    std::vector<Annotation> annotations;
    for (const std::uint64_t frame : m_beatFrames) {
        annotations.push_back(
            {static_cast<std::int64_t>(frame) * kOnsetUnitsPerSecond / rate, kBeatText});
    }
    for (const RecordEvent& event : m_events) {
        const std::int64_t onset =
            event.frame ? static_cast<std::int64_t>(*event.frame) * kOnsetUnitsPerSecond / rate
                        : event.time.count() / kMicrosecondsPerOnsetUnit;
        annotations.push_back({onset, event.text});
    }
    std::stable_sort(annotations.begin(), annotations.end(),
                     [](const Annotation& a, const Annotation& b) { return a.onset < b.onset; });
    // Each annotation signal holds one annotation per data record.
    const std::size_t perRecord = (annotations.size() + records - 1) / records;
    const int annotationSignals =
        static_cast<int>(std::clamp<std::size_t>(perRecord, 1, kMaximumAnnotationSignals));
    const std::size_t room = records * static_cast<std::size_t>(annotationSignals);

    EdfHandle edf(edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, kSignals.size()));
    if (edf.Get() < 0) {
        error = OpenError(edf.Get());
        return false;
    }
    const int handle = edf.Get();
    bool ok = true;
    for (std::size_t index = 0; index < kSignals.size(); ++index) {
        const SignalDefinition& definition = kSignals[index];
        const int signal = static_cast<int>(index);
        ok = ok && edf_set_samplefrequency(handle, signal, index == kPleth ? rate : 1) == 0 &&
             edf_set_label(handle, signal, definition.label) == 0 &&
             edf_set_physical_dimension(handle, signal, definition.dimension) == 0 &&
             edf_set_digital_minimum(handle, signal, definition.digitalMinimum) == 0 &&
             edf_set_digital_maximum(handle, signal, definition.digitalMaximum) == 0 &&
             edf_set_physical_minimum(handle, signal, definition.physicalMinimum) == 0 &&
             edf_set_physical_maximum(handle, signal, definition.physicalMaximum) == 0;
    }
    const std::time_t startSeconds = std::chrono::system_clock::to_time_t(m_start);
    std::tm local{};
    localtime_r(&startSeconds, &local);
    const auto subsecond = std::chrono::duration_cast<microseconds>(
        m_start - std::chrono::system_clock::from_time_t(startSeconds));
    ok = ok &&
         edf_set_startdatetime(handle, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec) == 0 &&
         edf_set_subsecond_starttime(
             handle, static_cast<int>(subsecond.count() / kMicrosecondsPerOnsetUnit *
                                      kSubsecondUnitsPerOnsetUnit)) == 0 &&
         edf_set_equipment(handle, "orteva-dazi") == 0 &&
         edf_set_number_of_annotation_signals(handle, annotationSignals) == 0;
    if (!ok) {
        error = "the signal table was refused";
        return false;
    }

    std::vector<int> samples(static_cast<std::size_t>(rate));
    for (std::size_t record = 0; record < records && ok; ++record) {
        for (std::size_t sample = 0; sample < samples.size(); ++sample) {
            const std::size_t frame = record * samples.size() + sample;
            samples[sample] = frame < pleth ? m_pleth[frame] : kSignals[kPleth].digitalMinimum;
        }
        ok = edfwrite_digital_samples(handle, samples.data()) == 0;
        const TrendSecond second = record < m_seconds.size() ? m_seconds[record] : TrendSecond{};
        std::array<int, 3> values{Reading(second.spo2, kSignals[kSpo2]),
                                  Reading(second.pulse, kSignals[kPulse]),
                                  Reading(second.pi, kSignals[kPi])};
        for (int& value : values) {
            ok = ok && edfwrite_digital_samples(handle, &value) == 0;
        }
    }
    for (std::size_t index = 0; index < annotations.size() && index < room && ok; ++index) {
        ok = edfwrite_annotation_utf8(handle, annotations[index].onset, -1,
                                      annotations[index].text.c_str()) == 0;
    }
    if (!ok) {
        error = "write failed";
        return false;
    }
    if (!edf.Close() || !WrittenWhole(path, records, std::min(annotations.size(), room))) {
        // The library's buffered writes do not report a full disk; reading back does.
        error = "the file was not written whole (is the disk full?)";
        return false;
    }
    if (annotations.size() > room) {
        error = std::to_string(annotations.size() - room) + " of " +
                std::to_string(annotations.size()) + " annotations did not fit";
        return false;
    }
    return true;
}

} // namespace edf
