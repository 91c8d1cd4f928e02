/*
 * Reads the recorder's command line into one RecOptions value and derives from it what to publish
 * and which commands the module gets first. Each option with a value has a small reader that both
 * stores and judges it, and a refused value makes the whole parse return nothing. PublishOptions
 * and StartCommands work from the finished value; StartCommands relies on the averaging depth
 * having been checked during the parse.
 */
#include "tools/rec/RecOptions.h"

#include "args/ArgumentReader.h"
#include "version/Version.h"

#include <climits>
#include <cmath>

namespace rec {

const char* const kRecUsageLine =
    "usage: orteva-dazi-rec --device PATH [--out DIR] [--csv -] [--duration S] "
    "[--avg 2|4|8|16] [--gain auto|manual] [--wait-first S] [--reconnect] [--publish URL "
    "[--password-file F] [--station NAME] [--module NAME] [--ca-file F]] | --repair DIR";

const char* const kRecUsage =
    "Records the sensor module without a window: frames.csv, trend.csv, signals.edf and\n"
    "capture.bin, as the monitor's recording writes them.\n"
    "  --device PATH      the port: a device path, or a port name such as COM1\n"
    "  --out DIR          folder for the files (default: YYYY-MM-DD_HH-MM-SS here)\n"
    "  --csv -            also print the trend rows on standard output\n"
    "  --duration S       stop after S seconds\n"
    "  --avg N            send the averaging command for 2, 4, 8 or 16 first\n"
    "  --gain MODE        send automatic (auto) or manual gain first\n"
    "  --wait-first S     wait up to S seconds for the module's first frame (default 5)\n"
    "  --reconnect        keep waiting when the link goes silent (else exit status 3),\n"
    "                     and open the device again when it comes back\n"
    "  --publish URL      also publish to an MQTT broker: mqtt://[user@]host[:port][/prefix]\n"
    "                     or mqtts:// for TLS; topics PREFIX/STATION/MODULE/status, numerics,\n"
    "                     pleth and events (prefix orteva-dazi)\n"
    "  --password-file F  the broker password, on the first line of F\n"
    "  --station NAME     the station's topic level (default: the host name)\n"
    "  --module NAME      the module's topic level (default: the port's name)\n"
    "  --ca-file F        check the broker's certificate against F, not the system's\n"
    "  --repair DIR       finish the recording in DIR that a killed program left: the\n"
    "                     signal file's record count, and the signal file and summary.json\n"
    "                     rebuilt from capture.bin where they are missing\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "Ends cleanly on Ctrl+C (SIGINT) and SIGTERM. Exit status: 0 done, 1 the port or the\n"
    "files failed, or the broker refused the login, 2 bad arguments, 3 the link went silent.\n";

namespace {
// In seconds, the upper limit for --duration and --wait-first. It is about 115 days, or 1e10 ms,
// which the long long from llround holds with room to spare.
constexpr double kLongestDuration = 1e7;

// Keeps what follows the last slash: /dev/ttyUSB0 gives ttyUSB0, while COM1 has no slash and comes
// back whole.
std::string ModuleName(const std::string& device) {
    const QString name = QString::fromStdString(device);
    return name.section(QLatin1Char('/'), -1).toStdString();
}
} // namespace

std::optional<RecOptions> ParseRecOptions(std::span<const std::string_view> arguments,
                                          std::string& error) {
    RecOptions options;
    // The readers capture the local `options` by reference, so they may be used only within this
    // call. They store first and judge afterwards; a refused value never reaches the caller,
    // because the parse then returns nothing.
    std::vector<args::Option> valued{
        {"--device",
         [&](std::string_view value) {
             options.device = value;
             return !value.empty();
         }},
        {"--out",
         [&](std::string_view value) {
             options.out = value;
             return !value.empty();
         }},
        {"--csv",
         [&](std::string_view value) {
             options.csvToStdout = true;
             return value == "-";
         }},
        {"--duration",
         [&](std::string_view value) {
             const auto seconds = args::ParseNumber<double>(value, 0, kLongestDuration);
             // Seconds become whole milliseconds, so 1.5 is stored as 1500. The fallback of 0 only
             // keeps the sum valid when the text is no number; the return below refuses that case,
             // and a plain 0 too.
             options.duration = std::chrono::milliseconds(std::llround(seconds.value_or(0) * 1000));
             return seconds && *seconds > 0;
         }},
        {"--avg",
         [&](std::string_view value) {
             const auto depth = args::ParseNumber<unsigned>(value, 0, UINT_MAX);
             options.averaging = depth.value_or(0);
             // AveragingCommand decides which depths exist, so they are not listed again here: 8
             // has a command and passes, while 3 is a number but is refused.
             return depth && protocol::AveragingCommand(*depth).has_value();
         }},
        {"--wait-first",
         [&](std::string_view value) {
             const auto seconds = args::ParseNumber<double>(value, 0, kLongestDuration);
             options.waitFirst =
                 std::chrono::milliseconds(std::llround(seconds.value_or(0) * 1000));
             // Unlike --duration, 0 is accepted here.
             return seconds.has_value();
         }},
        {"--gain",
         [&](std::string_view value) {
             // Both words give manualGain a value, auto being false. Only leaving --gain out keeps
             // it unset, and StartCommands treats that differently from auto.
             options.manualGain = value == "manual";
             return value == "auto" || value == "manual";
         }},
        {"--repair",
         [&](std::string_view value) {
             options.repair = value;
             return !value.empty();
         }},
    };
    // The publishing options join the same list, so they are read in the same pass and may stand
    // anywhere among the others. Their readers fill `options.publish`.
    for (args::Option& option : publish::PublishArguments(options.publish)) {
        valued.push_back(std::move(option));
    }
    if (!args::ReadArguments(arguments,
                             {{"--help", &options.help},
                              {"-h", &options.help},
                              {"--version", &options.version},
                              {"--reconnect", &options.reconnect}},
                             valued, error)) {
        return std::nullopt;
    }
    // Can only be judged after the whole line is read, as the options come in any order. Help,
    // version and repair do without a port.
    if (!options.help && !options.version && options.repair.empty() && options.device.empty()) {
        error = "--device is required";
        return std::nullopt;
    }
    return options;
}

std::optional<publish::Publisher::Options> PublishOptions(const RecOptions& options,
                                                          std::string& reason) {
    reason = publish::LoneOptionsRefusal(options.publish);
    if (!reason.empty()) {
        return std::nullopt;
    }
    // The port's short name goes in as the module's topic level for when --module is not given.
    return publish::PublisherOptions(options.publish, ModuleName(options.device),
                                     {"orteva-dazi-rec", kOrtevaVersion, options.device}, reason);
}

// Averaging comes before gain: --avg 8 --gain auto gives the command for 8, then AutoGainOn. An
// option left out adds no command, so the result may be empty.
std::vector<protocol::DeviceCommand> StartCommands(const RecOptions& options) {
    std::vector<protocol::DeviceCommand> commands;
    if (options.averaging) {
        // Dereferenced without a test because ParseRecOptions accepts only depths that have a
        // command. Options filled in any other way must keep to that.
        commands.push_back(*protocol::AveragingCommand(*options.averaging));
    }
    if (options.manualGain) {
        commands.push_back(*options.manualGain ? protocol::DeviceCommand::AutoGainOff
                                               : protocol::DeviceCommand::AutoGainOn);
    }
    return commands;
}

} // namespace rec
