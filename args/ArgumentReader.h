#pragma once

#include <charconv>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading a program's command line. What is wrong comes back as a reason; the program prints it
// (Refusal.h).
namespace args {

// The whole text as a number within [lowest, highest], or nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, Number lowest, Number highest) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Asked this way round, "nan" is out of every range.
    const bool within = value >= lowest && value <= highest;
    if (error != std::errc{} || end != text.data() + text.size() || !within) {
        return std::nullopt;
    }
    return value;
}

// An argument without a value that sets what it points to.
struct Flag {
    std::string_view name;
    bool* set;
};

// An argument with a value, `--name value` or `--name=value`. `take` keeps the value and says
// whether it is good. Only a repeatable option may be given more than once.
struct Option {
    std::string_view name;
    std::function<bool(std::string_view value)> take;
    bool repeatable = false;
};

// Reads the arguments in order. At the first bad one (an argument that names no flag and no
// option among them), says why in `reason` and returns false.
bool ReadArguments(std::span<const std::string_view> arguments, const std::vector<Flag>& flags,
                   const std::vector<Option>& options, std::string& reason);

} // namespace args
