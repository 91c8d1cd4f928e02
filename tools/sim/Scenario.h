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
// (every condition in turn).
std::optional<Script> ScenarioScript(std::string_view name);

Condition ConditionAt(const Script& script, double seconds);

} // namespace sim
