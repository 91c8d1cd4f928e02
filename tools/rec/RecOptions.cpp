#include "RecOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace rec {

const char* const kRecUsageLine =
    "usage: orteva-dazi-rec --device PATH [--out DIR] [--csv -] [--duration S] "
    "[--avg 2|4|8|16] [--gain auto|manual] [--reconnect]";

const char* const kRecUsage =
    "Records the sensor module without a window: frames.csv, trend.csv, signals.edf and\n"
    "capture.bin, as the monitor's recording writes them.\n"
    "  --device PATH      the port: a device path, or a port name such as COM1\n"
    "  --out DIR          folder for the files (default: YYYY-MM-DD_HH-MM-SS here)\n"
    "  --csv -            also print the trend rows on standard output\n"
    "  --duration S       stop after S seconds\n"
    "  --avg N            send the averaging command for 2, 4, 8 or 16 first\n"
    "  --gain MODE        send automatic (auto) or manual gain first\n"
    "  --reconnect        keep waiting when the link goes silent (else exit status 3),\n"
    "                     and open the device again when it comes back\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "Ends cleanly on Ctrl+C (SIGINT) and SIGTERM. Exit status: 0 done, 1 the port or the\n"
    "files failed, 2 bad arguments, 3 the link went silent.\n";

namespace {
// The averaging command's last character is the code the module reports back.
constexpr std::array<unsigned, 4> kAveragingDepths{2, 4, 8, 16};
constexpr double kLongestDuration = 1e7;
} // namespace

std::optional<RecOptions> ParseRecOptions(std::span<const std::string_view> arguments,
                                          std::string& error) {
    RecOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--version") {
            options.version = true;
            continue;
        }
        if (name == "--reconnect") {
            options.reconnect = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "unknown option or missing value: " + std::string(name);
            return std::nullopt;
        }
        const std::string_view value = arguments[++i];
        bool valid = !value.empty();
        if (name == "--device") {
            options.device = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--csv") {
            valid = value == "-";
            options.csvToStdout = true;
        } else if (name == "--duration") {
            double seconds = 0;
            const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            valid = failed == std::errc{} && end == value.data() + value.size() && seconds > 0 &&
                    seconds <= kLongestDuration;
            options.duration = std::chrono::milliseconds(std::llround(seconds * 1000));
        } else if (name == "--avg") {
            unsigned depth = 0;
            const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), depth);
            valid = failed == std::errc{} && end == value.data() + value.size() &&
                    std::find(kAveragingDepths.begin(), kAveragingDepths.end(), depth) !=
                        kAveragingDepths.end();
            options.averaging = depth;
        } else if (name == "--gain") {
            valid = value == "auto" || value == "manual";
            options.manualGain = value == "manual";
        } else {
            error = "unknown option: " + std::string(name);
            return std::nullopt;
        }
        if (!valid) {
            error = "bad value for " + std::string(name) + ": " + std::string(value);
            return std::nullopt;
        }
    }
    if (!options.help && !options.version && options.device.empty()) {
        error = "--device is required";
        return std::nullopt;
    }
    return options;
}

std::vector<std::string> StartCommands(const RecOptions& options) {
    std::vector<std::string> commands;
    if (options.averaging) {
        const auto code = std::find(kAveragingDepths.begin(), kAveragingDepths.end(), *options.averaging) -
                          kAveragingDepths.begin();
        commands.push_back("2AVG" + std::to_string(code));
    }
    if (options.manualGain) {
        commands.push_back(*options.manualGain ? "1MANU" : "0AUTO");
    }
    return commands;
}

} // namespace rec
