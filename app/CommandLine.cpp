#include "app/CommandLine.h"

#include "args/ArgumentReader.h"
#include "args/Refusal.h"
#include "version/Version.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr const char* kUsageLine = "usage: orteva-dazi [--device NAME=PATH]... [--no-reconnect] "
                                   "[--list-ports] [--record DIR] [--help] [--version]";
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
    "  --help              show this text\n"
    "  --version           show the version\n"
    "Settings file: $XDG_CONFIG_HOME/orteva-dazi/orteva-dazi.conf (~/.config/... when unset)\n";

constexpr const char* kProgram = "orteva-dazi";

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

QString FromArgument(std::string_view argument) {
    return QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
}
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments, bool qtOptionsLeft) {
    // The reader takes the arguments as the program was given them, after its name.
    std::vector<std::string> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        given.push_back(arguments[i].toLocal8Bit().toStdString());
    }
    const std::vector<std::string_view> views(given.begin(), given.end());

    CommandLine result;
    bool help = false;
    bool version = false;
    std::vector<std::string_view> mappings;
    const std::vector<args::Option> valued{
        {"--device",
         [&](std::string_view value) {
             mappings.push_back(value);
             return true;
         },
         true},
        {"--record",
         [&](std::string_view value) {
             result.recordFolder = FromArgument(value);
             return !value.empty();
         }},
    };
    std::string reason;
    if (!args::ReadArguments(views,
                             {{"--help", &help},
                              {"-h", &help},
                              {"--version", &version},
                              {"--list-ports", &result.listPorts},
                              {"--no-reconnect", &result.noReconnect}},
                             valued, reason,
                             qtOptionsLeft ? args::Unknown::Skip : args::Unknown::Refuse)) {
        return Refuse(reason);
    }
    // Each name once: the reader lets --device repeat, the port map keeps it to one per name.
    for (const std::string_view text : mappings) {
        const QString mapping = FromArgument(text);
        const std::optional<PortResolver::Assignment> parsed = PortResolver::ParseMapping(mapping);
        if (!parsed) {
            return Refuse("--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got '" +
                          std::string(text) + "'");
        }
        if (!result.ports.AddMapping(mapping)) {
            return Refuse("--device given twice for " + parsed->name.toStdString());
        }
    }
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
