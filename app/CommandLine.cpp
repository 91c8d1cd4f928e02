/*
 * Turns the program's arguments into a CommandLine in stages. The toolkit's own options are
 * dropped first, and args::ReadArguments matches the rest, its flags and callbacks writing
 * straight into the result. The port mappings and the publish options are checked after that, once
 * everything has been read. The first failure goes through Refuse, which prints the reason and
 * returns a result holding only an exit code, so a caller has to look at exitCode before any other
 * field.
 */
#include "app/CommandLine.h"

#include "args/ArgumentReader.h"
#include "args/Refusal.h"
#include "version/Version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
// A refusal shows this line alone, while --help prints it followed by kOptions. Neither text is
// built from the option lists in ParseCommandLine, so a new option has to be added to both by
// hand.
constexpr const char* kUsageLine =
    "usage: orteva-dazi [--device NAME=PATH]... [--no-reconnect] [--list-ports] [--record DIR] "
    "[--publish URL [--password-file F] [--station NAME] [--module NAME] [--ca-file F]] "
    "[--help] [--version]";
constexpr const char* kOptions =
    "  --device NAME=PATH  open PATH for port NAME (COM1..COM200, TELNET), e.g.\n"
    "                      COM1=/dev/serial/by-id/usb-...; once per name. It wins over the\n"
    "                      settings file's [ports] and over the automatic map, which gives COM1,\n"
    "                      COM2, ... to the USB adapters present, then to the serial ports\n"
    "  --no-reconnect      stay on \"Err\" when the device goes away, until CLOSE and OPEN\n"
    "                      (also reconnect=false in [connection])\n"
    "  --list-ports        show which device COM1..COM9 open and the devices found, and end\n"
    "  --record DIR        record every connection into DIR from the start (Alt+R turns\n"
    "                      recording on and off)\n"
    "  --publish URL       publish every connection to an MQTT broker from the start (Alt+U\n"
    "                      turns it on and off): mqtt://[user@]host[:port][/prefix], or\n"
    "                      mqtts:// for TLS; it replaces the settings file's [publish]\n"
    "  --password-file F   the broker password, on the first line of F\n"
    "  --station NAME      the station's topic level (default: the host name)\n"
    "  --module NAME       the module's topic level (default: the port's name)\n"
    "  --ca-file F         check the broker's certificate against F, not the system's\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "Settings file: $XDG_CONFIG_HOME/orteva-dazi/orteva-dazi.conf (~/.config/... when unset)\n";

constexpr const char* kProgram = "orteva-dazi";

// Starts from a fresh CommandLine, so whatever was read before the bad argument is dropped.
CommandLine Refuse(const std::string& reason) {
    CommandLine result;
    result.exitCode = args::Refuse(kProgram, reason, kUsageLine);
    return result;
}

CommandLine Done() {
    CommandLine result;
    result.exitCode = 0;
    return result;
}

// The toolkit's own options, which it takes out of the arguments as the application object is
// made; each may also be written with two dashes, the style options also as -style=NAME. The X11
// platform's (-display NAME ...) pass here whatever the platform.
constexpr std::array<std::string_view, 16> kToolkitOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon", "-session", "-style", "-stylesheet",
    // X11
    "-display", "-geometry", "-title", "-icon", "-name", "-visual"};
constexpr std::array<std::string_view, 7> kToolkitFlags{
    "-reverse", "-testability", "-widgetcount", "-qdevel", "-qdebug", "-nograb", "-dograb"};
// The array size must equal the number of entries: a spare entry would be an empty view, which is
// a prefix of every argument, and the whole command line would be dropped.
constexpr std::array<std::string_view, 3> kToolkitPrefixes{
    "-style=", "-stylesheet=", "-qmljsdebugger="};

// The arguments without the toolkit's, in order, or nothing when a toolkit option lacks its
// value.
std::optional<std::vector<std::string_view>>
WithoutToolkitOptions(const std::vector<std::string_view>& arguments, std::string& reason) {
    // Holds views of the same characters as `arguments`, so the strings behind them must outlive
    // the returned list.
    std::vector<std::string_view> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // Two dashes become one for the comparison only: "--style=Fusion" is looked up as
        // "-style=Fusion". An argument that is kept goes into `left` as it was written.
        if (name.starts_with("--")) {
            name.remove_prefix(1);
        }
        const auto is = [&](std::string_view known) { return name == known; };
        const auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
        // Flags must match whole, prefixes only at the start. A prefix match holds its value in
        // the same argument, so there is nothing further to skip.
        if (std::ranges::any_of(kToolkitFlags, is) ||
            std::ranges::any_of(kToolkitPrefixes, starts)) {
            continue;
        }
        if (std::ranges::any_of(kToolkitOptionsWithValue, is)) {
            // Steps over the value as well, so the reader never sees it as an argument of its own.
            // If "-platform" comes last, i reaches the size and arguments.back() is that option,
            // with its dashes as typed.
            if (++i == arguments.size()) {
                reason = "missing value for " + std::string(arguments.back());
                return std::nullopt;
            }
            continue;
        }
        left.push_back(arguments[i]);
    }
    return left;
}

// Passes the length along, since a view need not end in a zero. This undoes the toLocal8Bit() in
// ParseCommandLine.
QString FromArgument(std::string_view argument) {
    return QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
}
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    // The reader takes the arguments as the program was given them, after its name.
    std::vector<std::string> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        given.push_back(arguments[i].toLocal8Bit().toStdString());
    }
    std::string reason;
    // The views point into the strings of `given`, so `given` must be complete before they are
    // taken, as growing it could move the strings, and it must live until the mappings are
    // checked.
    const std::optional<std::vector<std::string_view>> views =
        WithoutToolkitOptions({given.begin(), given.end()}, reason);
    if (!views) {
        return Refuse(reason);
    }

    CommandLine result;
    bool help = false;
    bool version = false;
    std::vector<std::string_view> mappings;
    std::vector<args::Option> valued{
        {"--device",
         [&](std::string_view value) {
             // Only collects the text and accepts it; the check follows after the reading, where a
             // refusal can spell out the expected form.
             mappings.push_back(value);
             return true;
         },
         true},
        {"--record",
         [&](std::string_view value) {
             result.recordFolder = FromArgument(value);
             // An empty folder is turned down, so "--record=" is reported by the reader as a
             // missing value.
             return !value.empty();
         }},
    };
    // These join the same list, so the reader applies the same rules to them as to --device and
    // --record.
    for (args::Option& option : publish::PublishArguments(result.publish)) {
        valued.push_back(std::move(option));
    }
    if (!args::ReadArguments(*views,
                             {{"--help", &help},
                              {"-h", &help},
                              {"--version", &version},
                              {"--list-ports", &result.listPorts},
                              {"--no-reconnect", &result.noReconnect}},
                             valued, reason)) {
        return Refuse(reason);
    }
    // Each name once: the reader lets --device repeat, the port map keeps it to one per name.
    for (const std::string_view text : mappings) {
        const QString mapping = FromArgument(text);
        const std::optional<PortResolver::Assignment> parsed = PortResolver::ParseMapping(mapping);
        // Parsed before it is added, so that a malformed mapping and a repeated name get different
        // messages.
        if (!parsed) {
            return Refuse("--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got '" +
                          std::string(text) + "'");
        }
        // The form is known to be good here, so a refusal is taken as a repeat: after COM1=/dev/a,
        // COM1=/dev/b ends with "given twice for COM1".
        if (!result.ports.AddMapping(mapping)) {
            return Refuse("--device given twice for " + parsed->name.toStdString());
        }
    }
    // Can only be judged after the whole line is read, because the options may come in any order.
    // An empty string means no objection.
    if (const std::string refusal = publish::LoneOptionsRefusal(result.publish); !refusal.empty()) {
        return Refuse(refusal);
    }
    // Comes after every check, so --help beside an unknown argument is still refused with status
    // 2. With both --help and --version, help wins.
    if (help) {
        std::printf("%s\n%s", kUsageLine, kOptions);
        return Done();
    }
    if (version) {
        std::printf("%s %s\n", kProgram, kOrtevaVersion);
        return Done();
    }
    return result;
}
