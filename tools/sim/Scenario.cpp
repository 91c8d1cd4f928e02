#include "Scenario.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>

namespace sim {
namespace {
constexpr std::array<std::pair<Condition, std::string_view>, 8> kNames{{
    {Condition::Normal, "normal"},
    {Condition::Searching, "searching"},
    {Condition::SensorOff, "sensor-off"},
    {Condition::FingerOff, "finger-off"},
    {Condition::Motion, "motion"},
    {Condition::NoPulse, "no-pulse"},
    {Condition::Silence, "silence"},
    {Condition::Garbage, "garbage"},
}};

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
    if (name == "silence") {
        return Script{{Condition::Normal, 3.0}, {Condition::Silence, 2.0}};
    }
    if (const auto condition = ConditionFromName(name)) {
        return Script{{*condition, 1.0}};
    }
    return std::nullopt;
}

Condition ConditionAt(const Script& script, double seconds) {
    const double total =
        std::accumulate(script.begin(), script.end(), 0.0,
                        [](double sum, const ScriptStep& step) { return sum + step.seconds; });
    double offset = std::fmod(seconds, total);
    for (const ScriptStep& step : script) {
        if (offset < step.seconds) {
            return step.condition;
        }
        offset -= step.seconds;
    }
    return script.back().condition;
}

} // namespace sim
