/*
 * Looks each argument up among the flags, then among the options, and hands over values as it
 * goes. Nothing is undone on failure: what came before the bad argument has already been set or
 * taken, so a caller should discard it when this returns false.
 */
#include "args/ArgumentReader.h"

#include <algorithm>

namespace args {

bool ReadArguments(std::span<const std::string_view> arguments, const std::vector<Flag>& flags,
                   const std::vector<Option>& options, std::string& reason) {
    std::vector<bool> given(options.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Only a long name carries its value after '=': "--name=value".
        const std::size_t equals =
            argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // Splits at the first '=', so "--record=a=b" gives the value "a=b". Without one, npos
        // makes the name the whole argument.
        const std::string_view name = argument.substr(0, equals);
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&](const Flag& known) { return known.name == name; });
        if (flag != flags.end()) {
            if (equals != std::string_view::npos) {
                reason = std::string(name) + " takes no value";
                return false;
            }
            *flag->set = true;
            continue;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Option& known) { return known.name == name; });
        if (option == options.end()) {
            reason = "unknown argument: " + std::string(argument);
            return false;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Taken as it stands, even if it looks like an option: "--record --help" names a
            // folder "--help".
            value = arguments[++i];
        } else {
            reason = "missing value for " + std::string(name);
            return false;
        }
        const auto index = static_cast<std::size_t>(option - options.begin());
        // Tested before `take` runs, so a repeat cannot overwrite the first value. Repeated flags
        // are not tracked and do no harm.
        if (given[index] && !option->repeatable) {
            reason = std::string(name) + " given twice";
            return false;
        }
        given[index] = true;
        if (!option->take(value)) {
            // An empty value that is turned down, as in "--name=", reads as missing rather than
            // bad.
            reason = value.empty()
                         ? "missing value for " + std::string(name)
                         : "bad value for " + std::string(name) + ": " + std::string(value);
            return false;
        }
    }
    return true;
}

} // namespace args
