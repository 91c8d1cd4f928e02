/*
 * Turns scenario texts into scripts and answers, for a moment of the run, which condition holds
 * and which vitals go with it. Parsing is all or nothing and yields scripts with at least one
 * step, each of positive length, which ConditionAt depends on. The lookups keep no state: they
 * wrap the given seconds around the script's length or the course's length, so the same time gives
 * the same answer.
 */
#include "tools/sim/Scenario.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>

namespace sim {
namespace {
// A condition missing from this table cannot be named in a script or as a scenario.
constexpr std::array<std::pair<Condition, std::string_view>, 11> kNames{{
    {Condition::Normal, "normal"},
    {Condition::Searching, "searching"},
    {Condition::SensorOff, "sensor-off"},
    {Condition::FingerOff, "finger-off"},
    {Condition::Motion, "motion"},
    {Condition::NoPulse, "no-pulse"},
    {Condition::Silence, "silence"},
    {Condition::Garbage, "garbage"},
    {Condition::Desat, "desat"},
    {Condition::Brady, "brady"},
    {Condition::Tachy, "tachy"},
}};

// One course of a reading away from its set value and back: how far along it is, from 0 (the
// set value) to 1 (the extreme), `seconds` into a course that repeats.
struct Course {
    // All four lengths are in seconds, and their sum must not be zero because At takes the
    // remainder by it.
    double steady; // at the set value
    double away;   // on the way to the extreme
    double held;   // at the extreme
    double back;   // on the way back

    // Subtracts each phase in turn. The desat course lasts 90 s: at 52.5 s it is 17.5 of 35 s into
    // the fall, giving 0.5, and at 80 s it is 10 of 20 s into the recovery, again 0.5. A phase of
    // length 0 is skipped, so it is never divided by.
    double At(double seconds) const {
        double t = std::fmod(seconds, steady + away + held + back);
        if (t < steady) {
            return 0.0;
        }
        t -= steady;
        if (t < away) {
            return t / away;
        }
        t -= away;
        if (t < held) {
            return 1.0;
        }
        return 1.0 - (t - held) / back;
    }
};

// A fall of 35 s and a recovery of 20 s, then half a minute of steady readings.
constexpr Course kDesatCourse{35.0, 35.0, 0.0, 20.0};
constexpr double kDesatTop = 97.0;
constexpr double kDesatBottom = 84.0;
constexpr double kDesatPulseRise = 20.0;
// Beyond the pulse limit for half a minute of each minute and a half.
constexpr Course kPulseCourse{40.0, 10.0, 30.0, 10.0};
constexpr double kBradyPulse = 42.0;
constexpr double kTachyPulse = 135.0;

// Works in doubles so that the value can fall as well as rise: halfway from 97 to 84 is 90.5,
// which rounds to 91.
unsigned Between(double from, double to, double along) {
    return static_cast<unsigned>(std::lround(from + along * (to - from)));
}

std::optional<ScriptStep> ParseStep(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto condition = ConditionFromName(text.substr(0, colon));
    const std::string_view duration = text.substr(colon + 1);
    double seconds = 0.0;
    const auto [end, error] =
        std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
    // The number must fill the rest of the text, so "5s" is refused. The negated comparison turns
    // away NaN as well as zero and negative lengths.
    if (!condition || error != std::errc{} || end != duration.data() + duration.size() ||
        !(seconds > 0.0)) {
        return std::nullopt;
    }
    return ScriptStep{*condition, seconds};
}
} // namespace

std::optional<Condition> ConditionFromName(std::string_view name) {
    for (const auto& [condition, known] : kNames) {
        if (known == name) {
            return condition;
        }
    }
    return std::nullopt;
}

// One bad step rejects the whole text. Empty text and a trailing comma fail too, since each leaves
// an empty step without a colon.
std::optional<Script> ParseScript(std::string_view text) {
    Script script;
    for (;;) {
        const auto comma = text.find(',');
        const auto step = ParseStep(text.substr(0, comma));
        if (!step) {
            return std::nullopt;
        }
        script.push_back(*step);
        if (comma == std::string_view::npos) {
            return script;
        }
        text = text.substr(comma + 1);
    }
}

std::optional<Script> ScenarioScript(std::string_view name) {
    if (name == "tour") {
        return ParseScript("normal:8,searching:4,motion:5,no-pulse:5,finger-off:4,sensor-off:4,"
                           "normal:3,silence:2,garbage:5");
    }
    // Has to come before the lookup by condition name, which also knows "silence" and would give a
    // script that never sends a frame.
    if (name == "silence") {
        return Script{{Condition::Normal, 3.0}, {Condition::Silence, 2.0}};
    }
    if (const auto condition = ConditionFromName(name)) {
        // The length is arbitrary: a script of one step repeats without a break.
        return Script{{*condition, 1.0}};
    }
    return std::nullopt;
}

Vitals VitalsAt(Condition condition, double seconds, Vitals set) {
    switch (condition) {
    case Condition::Desat: {
        // SpO2 follows the fixed course whatever the set value is, but the pulse starts from the
        // set rate: 72 rises to 92 at the lowest point.
        const double along = kDesatCourse.At(seconds);
        return {Between(kDesatTop, kDesatBottom, along),
                Between(set.pulseRate, set.pulseRate + kDesatPulseRise, along)};
    }
    case Condition::Brady:
        // With a set rate of 72, 45 s is halfway down to 42, which gives 57.
        return {set.spo2, Between(set.pulseRate, kBradyPulse, kPulseCourse.At(seconds))};
    case Condition::Tachy:
        return {set.spo2, Between(set.pulseRate, kTachyPulse, kPulseCourse.At(seconds))};
    case Condition::Normal:
    case Condition::Searching:
    case Condition::SensorOff:
    case Condition::FingerOff:
    case Condition::Motion:
    case Condition::NoPulse:
    case Condition::Silence:
    case Condition::Garbage:
        break;
    }
    return set;
}

Condition ConditionAt(const Script& script, double seconds) {
    const double total =
        std::accumulate(script.begin(), script.end(), 0.0,
                        [](double sum, const ScriptStep& step) { return sum + step.seconds; });
    // For "normal:3,silence:2", 9 s wraps to 4 s; less the first 3 s that leaves 1 s, inside
    // silence. A time exactly on a boundary belongs to the later step.
    double offset = std::fmod(seconds, total);
    for (const ScriptStep& step : script) {
        if (offset < step.seconds) {
            return step.condition;
        }
        offset -= step.seconds;
    }
    // Reached only if rounding in the subtractions leaves the offset at or past the last step's
    // end.
    return script.back().condition;
}

} // namespace sim
