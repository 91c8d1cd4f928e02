#include "CommandLine.h"

#include "Version.h"

#include <cstdio>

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

// A bad argument ends the program with one line on stderr and exit status 2.
CommandLine Refuse(const QString& reason) {
    std::fprintf(stderr, "%s (%s)\n", kUsageLine, qPrintable(reason));
    CommandLine result;
    result.exitCode = 2;
    return result;
}

CommandLine Done() {
    CommandLine result;
    result.exitCode = 0;
    return result;
}
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments, bool qtOptionsLeft) {
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("%s\n%s", kUsageLine, kOptions);
            return Done();
        }
        if (argument == QLatin1String("--version")) {
            std::printf("orteva-dazi %s\n", kOrtevaVersion);
            return Done();
        }
        if (argument == QLatin1String("--list-ports")) {
            result.listPorts = true;
            continue;
        }
        if (argument == QLatin1String("--no-reconnect")) {
            result.noReconnect = true;
            continue;
        }
        if (argument == QLatin1String("--record")) {
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty()) {
                return Refuse(QStringLiteral("--record wants a folder"));
            }
            result.recordFolder = arguments[++i];
            continue;
        }
        QString mapping;
        if (argument == QLatin1String("--device")) {
            if (i + 1 == arguments.size()) {
                return Refuse(QStringLiteral("--device wants NAME=PATH"));
            }
            mapping = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--device="))) {
            mapping = argument.mid(9);
        } else if (qtOptionsLeft) {
            continue;
        } else {
            return Refuse(QStringLiteral("unknown argument '%1'").arg(argument));
        }
        const std::optional<PortResolver::Assignment> parsed = PortResolver::ParseMapping(mapping);
        if (!parsed) {
            return Refuse(
                QStringLiteral("--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got '%1'")
                    .arg(mapping));
        }
        if (!result.ports.AddMapping(mapping)) {
            return Refuse(QStringLiteral("--device given twice for %1").arg(parsed->name));
        }
    }
    return result;
}
