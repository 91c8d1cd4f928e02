#pragma once

#include "record/FrameRateEstimate.h"
#include "record/FrameRow.h"
#include "record/RecordItems.h"
#include "trends/TrendSecond.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// signals.edf: EDF+ with 1-second data records, written record by record as the recording goes.
//
// Signals (digital value = physical value, PI in tenths):
//   Pleth  wave sample, 0..9999, at the module's frame rate; -1 where no frame is
//   SpO2   %, 1 Hz; -1: no valid reading in that second
//   Pulse  bpm, 1 Hz; -1: no valid reading in that second
//   PI     %, 1 Hz, one decimal; -1.0: no valid reading in that second
// The frame rate is the module's, in whole frames a second (see FrameRateEstimate); until it is
// settled the frames wait in memory. Pleth samples are placed by frame count from the first
// frame's time (frame n is n samples after frame 0), and so are the annotations of frames (beats,
// status changes); other annotations (link, commands, trend events) sit at their time.
//
// The file is created with its data record count unknown (-1, as EDF allows while recording)
// and each record is written whole, with the annotations due by its end, as soon as its wave
// samples and its second have come; finishing writes the count. Each record has room for
// kAnnotationBytes of annotations; what does not fit moves to the next record, keeping its time.
namespace edf {

struct SignalDefinition {
    const char* label;
    const char* dimension;
    int digitalMinimum; // also the value for "no reading"
    int digitalMaximum;
    double physicalMinimum;
    double physicalMaximum;
};

inline constexpr std::size_t kPleth = 0;
inline constexpr std::size_t kSpo2 = 1;
inline constexpr std::size_t kPulse = 2;
inline constexpr std::size_t kPi = 3;
inline constexpr std::array<SignalDefinition, 4> kSignals{{
    {"Pleth", "", -1, 9999, -1.0, 9999.0},
    {"SpO2", "%", -1, 999, -1.0, 999.0},
    {"Pulse", "bpm", -1, 999, -1.0, 999.0},
    {"PI", "%", -10, 999, -1.0, 99.9},
}};

inline constexpr char kBeatText[] = "Beat";
// Annotation room of each data record: the time-keeping entry, a second's beats at the fastest
// pulse and about eight events of 40 characters.
inline constexpr std::size_t kAnnotationBytes = 512;

class SignalRecording {
public:
    // The file is made at `path` (never replacing one) when the first record is written.
    SignalRecording(std::filesystem::path path, std::chrono::system_clock::time_point start);
    ~SignalRecording();
    SignalRecording(const SignalRecording&) = delete;
    SignalRecording& operator=(const SignalRecording&) = delete;

    void AddFrame(const FrameRow& row);
    void AddSecond(const TrendSecond& second);
    void AddEvent(const RecordEvent& event);

    // Writes the records that are complete; false once a write has failed.
    bool WriteComplete();
    // Writes the rest (the last record padded with -1), the record count, and closes the file.
    // After a failed write the file keeps the whole records written before it. False when the
    // file is not whole.
    bool Finish();
    // Why the file is not whole.
    const std::string& Error() const { return m_error; }
    // The open file, or -1.
    int Descriptor() const { return m_fd; }

    // The pleth rate, whole Hz: settled, or the best the frames so far give.
    int FrameRate() const { return m_rate ? *m_rate : m_estimate.Best(); }

private:
    struct Annotation {
        std::int64_t onset = 0; // 100-microsecond units since the start's whole second
        std::string text;
    };

    void Settle(int rate);
    void Place(const RecordEvent& event);
    bool Open();
    bool WriteRecord();
    bool Fail(const std::string& reason);
    std::size_t RecordSize() const;

    const std::filesystem::path m_path;
    const std::chrono::system_clock::time_point m_start;
    std::int64_t m_subsecond = 0; // the start's fraction of a second, in onset units

    FrameRateEstimate m_estimate;
    std::optional<int> m_rate;
    std::int64_t m_lead = 0; // samples before frame 0
    std::int16_t m_lastPleth = -1;
    std::deque<std::int16_t> m_pleth;      // samples not written yet
    std::deque<TrendSecond> m_seconds;     // seconds not written yet, from the next record on
    std::vector<RecordEvent> m_unplaced;   // events of frames, until the rate is settled
    std::vector<Annotation> m_annotations; // not written yet
    std::uint64_t m_records = 0;           // written whole

    int m_fd = -1;
    bool m_finished = false;
    std::string m_error;
};

// Finishes a signal file that a killed program left: drops a last record written in part and
// writes the count of whole records. The count, or nothing with the reason.
std::optional<std::uint64_t> RepairSignalFile(const std::filesystem::path& path,
                                              std::string& error);

} // namespace edf
