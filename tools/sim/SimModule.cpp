/*
 * Simulates the module one frame period at a time. Tick picks the script's condition for the
 * current tick, builds one frame from that condition's look, its vitals and the next pulse wave
 * sample, and appends it to the output, damaged at times in the garbage condition. The tick
 * counter drives the script, the vitals' course and the choice of frame type alike. Apply changes
 * only the averaging code and the gain mode, which show up in later settings and readings frames.
 */
#include "tools/sim/SimModule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {
namespace {
constexpr unsigned kWaveGainTenths = 15;
constexpr char kVersionMajor = '1';
constexpr char kVersionMinor = '4';
constexpr unsigned kPiTenths = 52;
constexpr unsigned kMovingPiTenths = 23;
constexpr unsigned kWaveLimit = 9999;

// How a condition appears in a frame. `beats` decides whether a beat in the wave sample may set
// the status bit, so searching can draw a faint wave without reporting beats.
struct ConditionLook {
    std::uint8_t status;
    double amplitude; // of the pulse wave
    bool beats;
    bool flagOk;
};

ConditionLook LookOf(Condition condition) {
    constexpr std::uint8_t kOn = status::kSensorPresent | status::kFingerPresent;
    switch (condition) {
    case Condition::Searching:
        return {kOn | status::kSearching, 0.12, false, false};
    case Condition::SensorOff:
        return {0, 0.0, false, false};
    case Condition::FingerOff:
        return {status::kSensorPresent, 0.0, false, false};
    case Condition::Motion:
        return {kOn | status::kMotion, 0.8, true, false};
    case Condition::NoPulse:
        return {kOn | status::kNoPulse, 0.0, false, false};
    case Condition::Normal:
    case Condition::Silence:
    case Condition::Garbage:
    case Condition::Desat:
    case Condition::Brady:
    case Condition::Tachy:
        break;
    }
    // Desat, brady and tachy look like normal here; they differ only in their vitals.
    return {kOn, 1.0, true, true};
}
} // namespace

SimModule::SimModule(ModuleSetup setup) : m_setup(std::move(setup)), m_pleth(m_setup.frameRate) {}

std::uint32_t SimModule::Random() {
    // xorshift32: repeatable noise, so a run can be reproduced
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

FrameType SimModule::TypeForTick() const {
    // Readings and settings once a second, half a second apart; the other types now and then.
    const std::uint64_t rate = m_setup.frameRate;
    // The first match wins. At 60 frames a second, readings fall on ticks 0 and 60, settings on 30
    // and 90, and the extra types first on 15, 75 and 165. Tick 375 suits both Extra3 and Extra4
    // and goes out as Extra3.
    if (m_tick % rate == 0) {
        return FrameType::Readings;
    }
    if (m_tick % rate == rate / 2) {
        return FrameType::Settings;
    }
    if (m_tick % (3 * rate) == rate / 4) {
        return FrameType::Extra3;
    }
    if (m_tick % (5 * rate) == rate + rate / 4) {
        return FrameType::Extra4;
    }
    if (m_tick % (7 * rate) == 2 * rate + 3 * rate / 4) {
        return FrameType::Extra5;
    }
    return FrameType::Wave;
}

Frame SimModule::BuildFrame(Condition condition) {
    const ConditionLook look = LookOf(condition);
    // The course runs on the time since the first tick, not since the condition began. Tick 900 at
    // 60 frames a second and a course speed of 2 is 30 s into the course.
    const Vitals vitals =
        VitalsAt(condition, static_cast<double>(m_tick) / m_setup.frameRate * m_setup.courseSpeed,
                 {m_setup.spo2, m_setup.pulseRate});
    // Moves the pulse phase on by one sample, so it must be called exactly once per frame.
    const WaveSample sample = m_pleth.Next(vitals.pulseRate, look.amplitude);

    CommonFields common;
    common.status = look.status;
    common.bar = sample.bar;
    // Without a sensor the wave is 0; with the sensor but no finger it stays at the flat baseline.
    common.wave = look.status & status::kSensorPresent ? sample.wave : 0;
    if (sample.beat && look.beats) {
        common.status |= status::kBeat;
    }
    // Motion adds a slow wander, up to 200 a frame and held within 1500 either way, and a fresh
    // jitter of -300 to 299 that is not carried over.
    if (condition == Condition::Motion) {
        m_drift =
            std::clamp(m_drift + (static_cast<double>(Random() % 401) - 200.0), -1500.0, 1500.0);
        const double noisy = common.wave + m_drift + static_cast<double>(Random() % 600) - 300.0;
        // Clamped before the cast, because converting a negative double to unsigned is undefined.
        common.wave = static_cast<unsigned>(std::clamp(noisy, 0.0, double{kWaveLimit}));
    }

    const FrameType type = TypeForTick();
    switch (type) {
    case FrameType::Readings: {
        Readings readings;
        readings.pulseRate = vitals.pulseRate;
        readings.spo2 = vitals.spo2;
        // Splits the looks by amplitude: normal at 1.0 and motion at 0.8 report a value, while
        // searching at 0.12 and the flat conditions report 0.
        readings.piTenths = look.amplitude > 0.5
                                ? (condition == Condition::Motion ? kMovingPiTenths : kPiTenths)
                                : 0;
        readings.option = static_cast<std::uint8_t>((m_manualGain ? option::kManualGain : 0) |
                                                    (look.flagOk ? option::kFlagOk : 0));
        return BuildReadingsFrame(common, readings);
    }
    case FrameType::Settings: {
        Settings settings;
        settings.waveGainTenths = kWaveGainTenths;
        settings.averageCode = m_averageCode;
        // Milliseconds per beat: 72 a minute gives 833. A rate of 0 gives 0 instead of a division
        // by zero.
        settings.rrInterval = vitals.pulseRate ? 60000 / vitals.pulseRate : 0;
        settings.versionMajor = kVersionMajor;
        settings.versionMinor = kVersionMinor;
        return BuildSettingsFrame(common, settings);
    }
    case FrameType::Wave:
    case FrameType::Extra3:
    case FrameType::Extra4:
    case FrameType::Extra5:
        break;
    }
    return BuildPlainFrame(type, common);
}

void SimModule::AddGarbage(const Frame& frame, std::vector<std::uint8_t>& out) {
    // Of 100 draws, 8 put noise before the frame, 7 a cut copy, 5 an overlong copy and 10 split
    // the frame; the other 70 leave it untouched. Except for the split, the good frame still
    // follows.
    const std::uint32_t choice = Random() % 100;
    if (choice < 8) {
        // line noise, which may itself hold STX or ETX
        for (std::uint32_t n = 1 + Random() % 12; n > 0; --n) {
            out.push_back(static_cast<std::uint8_t>(Random()));
        }
    } else if (choice < 15) {
        // a frame cut short by the next STX
        out.insert(out.end(), frame.begin(), frame.begin() + 1 + Random() % kFrameBodySize);
    } else if (choice < 20) {
        // a frame with one byte too many before its ETX
        out.insert(out.end(), frame.begin(), frame.end() - 1);
        out.push_back('0');
        out.push_back(kEtx);
    } else if (choice < 30) {
        // a good frame whose second part only comes with the next period
        const auto cut = frame.begin() + 1 + Random() % (kFrameSize - 1);
        // The cut lies between 1 and 19 bytes in, so neither part is empty.
        out.insert(out.end(), frame.begin(), cut);
        m_splitRest.assign(cut, frame.end());
        // Leaves before the append below, which would send the frame a second time.
        return;
    }
    out.insert(out.end(), frame.begin(), frame.end());
}

bool SimModule::Tick(std::vector<std::uint8_t>& out) {
    const Condition condition =
        ConditionAt(m_setup.script, static_cast<double>(m_tick) / m_setup.frameRate);
    // The held-back part goes out first, ahead of any new frame, and even when this tick is
    // silent.
    out.insert(out.end(), m_splitRest.begin(), m_splitRest.end());
    m_splitRest.clear();

    bool produced = false;
    if (condition != Condition::Silence) {
        const Frame frame = BuildFrame(condition);
        if (condition == Condition::Garbage) {
            AddGarbage(frame, out);
        } else {
            out.insert(out.end(), frame.begin(), frame.end());
        }
        // Tells whether a frame was built for this tick, not whether `out` grew: a silent tick
        // that only delivers a held-back part returns false.
        produced = true;
    }
    // Silent ticks count too; otherwise the script would never get past its silence.
    ++m_tick;
    return produced;
}

void SimModule::Apply(Command command) {
    switch (command) {
    case Command::Average2:
    case Command::Average4:
    case Command::Average8:
    case Command::Average16:
        // Relies on the four averaging commands being consecutive in the enum: Average8 lies two
        // after Average2 and gives code 2.
        m_averageCode = static_cast<unsigned>(command) - static_cast<unsigned>(Command::Average2);
        break;
    case Command::ManualGain:
        m_manualGain = true;
        break;
    case Command::AutoGain:
        m_manualGain = false;
        break;
    // Accepted without any change of state, so Tick goes on producing frames after a Stop.
    case Command::Call:
    case Command::Next:
    case Command::Stop:
        break;
    }
}

} // namespace sim
