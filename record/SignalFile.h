#pragma once

#include "record/FrameRow.h"
#include "record/RecordItems.h"
#include "trends/TrendSecond.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// signals.edf: EDF+ with 1-second data records.
//
// Signals (digital value = physical value, PI in tenths):
//   Pleth  wave sample, 0..9999, at the module's frame rate; -1 where no frame is
//   SpO2   %, 1 Hz; -1: no valid reading in that second
//   Pulse  bpm, 1 Hz; -1: no valid reading in that second
//   PI     %, 1 Hz, one decimal; -1.0: no valid reading in that second
// The frame rate is measured on the first two seconds of frames, in whole Hz. Pleth samples
// are placed by frame count (frame n is sample n), and so are the annotations of frames (beats,
// status changes); other annotations (link, commands) sit at their time.
//
// The data is gathered in memory while the connection runs and the file is written whole when
// it ends: only then is the number of annotations known, and EDF+ needs room for every
// annotation before the first data record is written.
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

class SignalRecording {
public:
    explicit SignalRecording(std::chrono::system_clock::time_point start) : m_start(start) {}

    void AddFrame(const FrameRow& row);
    void AddSecond(const TrendSecond& second);
    void AddEvent(const RecordEvent& event);

    // The pleth rate, whole Hz: measured, or estimated from what came if the recording ended
    // before two seconds of frames.
    int FrameRate() const;

    // Writes the file; false with the reason when it could not be written whole.
    bool Write(const std::string& path, std::string& error) const;

private:
    std::chrono::system_clock::time_point m_start;
    std::vector<std::int16_t> m_pleth;
    std::vector<std::uint64_t> m_beatFrames;
    std::vector<TrendSecond> m_seconds;
    std::vector<RecordEvent> m_events;
    std::int16_t m_lastPleth = -1;
    // Frame rate measurement: the first batch's arrival, frames after it, the latest arrival.
    std::optional<std::chrono::microseconds> m_firstArrival;
    std::uint64_t m_framesAfterFirst = 0;
    std::chrono::microseconds m_lastArrival{};
    int m_measuredRate = 0;
};

} // namespace edf
