#include "CommandLine.h"

#include <cstdio>

namespace {
constexpr const char* kUsageLine =
    "usage: orteva-dazi [--device NAME=PATH]... [--record DIR] [--help]";
constexpr const char* kOptions =
    "  --device NAME=PATH  open PATH for port NAME (COM1..COM200, TELNET), e.g. COM1=/dev/ttyUSB0\n"
    "                      (repeatable; without it COMn is /dev/ttyS<n-1> and TELNET has none)\n"
    "  --record DIR        record every connection into DIR from the start (Alt+R turns\n"
    "                      recording on and off)\n"
    "  --help              show this text\n";

// A bad argument ends the program with one line on stderr and exit status 2.
CommandLine Refuse(const QString& reason) {
    std::fprintf(stderr, "%s (%s)\n", kUsageLine, qPrintable(reason));
    CommandLine result;
    result.exitCode = 2;
    return result;
}
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments, bool qtOptionsLeft) {
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("%s\n%s", kUsageLine, kOptions);
            result.exitCode = 0;
            return result;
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
        if (!result.ports.AddMapping(mapping)) {
            return Refuse(
                QStringLiteral("--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got '%1'")
                    .arg(mapping));
        }
    }
    return result;
}
