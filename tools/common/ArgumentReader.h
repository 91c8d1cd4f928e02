#pragma once

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Command-line reading shared by the simulator and the recorder.
namespace tools {

// The whole text as a number within [lowest, highest], or nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, Number lowest, Number highest) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

// An argument without a value that sets what it points to.
struct Flag {
    std::string_view name;
    bool* set;
};
// Takes an option with its value: whether the value is good, or nothing for an unknown name.
using OptionReader = std::function<std::optional<bool>(std::string_view name, std::string_view value)>;

// Reads flags (`--name`) and options (`--name value`) in order. At the first bad argument, says
// why in `error` and returns false.
inline bool ReadArguments(std::span<const std::string_view> arguments,
                          std::initializer_list<Flag> flags, const OptionReader& option,
                          std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&](const Flag& known) { return known.name == name; });
        if (flag != flags.end()) {
            *flag->set = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        const std::string_view value = arguments[++i];
        const std::optional<bool> valid = option(name, value);
        if (!valid) {
            error = "unknown option: " + std::string(name);
            return false;
        }
        if (!*valid) {
            error = "bad value for " + std::string(name) + ": " + std::string(value);
            return false;
        }
    }
    return true;
}

} // namespace tools
