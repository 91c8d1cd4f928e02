#pragma once

#include <optional>
#include <string_view>
#include <vector>

// What the simulated module acts out, and timed scripts of such conditions.
namespace sim {

enum class Condition {
    Normal,
    Searching,
    SensorOff,
    FingerOff,
    Motion,
    NoPulse,
    Silence, // nothing is sent
    Garbage, // noise, broken and split frames among good ones
    Desat,   // SpO2 falls from 97 to 84 and back, the pulse rising with each fall
    Brady,   // the pulse falls below 50 and comes back
    Tachy,   // the pulse rises above 120 and comes back
};

std::optional<Condition> ConditionFromName(std::string_view name);

struct ScriptStep {
    Condition condition = Condition::Normal;
    double seconds = 1.0;
};

// Steps played in order, then again from the start.
using Script = std::vector<ScriptStep>;

// "normal:5,motion:3,...": condition names with their durations in seconds.
std::optional<Script> ParseScript(std::string_view text);

// A named scenario: a condition on its own, "silence" (3 s of frames, 2 s of none) or "tour"
// (every status condition in turn).
std::optional<Script> ScenarioScript(std::string_view name);

Condition ConditionAt(const Script& script, double seconds);

struct Vitals {
    unsigned spo2 = 98;
    unsigned pulseRate = 72;
};

// What the module measures `seconds` into its run in a condition, around the set readings. The
// desat, brady and tachy conditions repeat their course on the run's clock.
Vitals VitalsAt(Condition condition, double seconds, Vitals set);

} // namespace sim
