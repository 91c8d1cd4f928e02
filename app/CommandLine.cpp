#include "CommandLine.h"

#include <cstdio>

namespace {
constexpr const char* kUsage =
    "usage: orteva-dazi [--device NAME=PATH]...\n"
    "  --device NAME=PATH  open PATH for port NAME (COM1..COM200, TELNET), e.g. COM1=/dev/ttyUSB0\n"
    "  --help              show this text\n";
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            result.exitCode = 0;
            return result;
        }
        QString mapping;
        if (argument == QLatin1String("--device") && i + 1 < arguments.size()) {
            mapping = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--device="))) {
            mapping = argument.mid(9);
        } else {
            std::fprintf(stderr, "orteva-dazi: unknown argument '%s'; try --help\n",
                         qPrintable(argument));
            result.exitCode = 2;
            return result;
        }
        if (!result.ports.AddMapping(mapping)) {
            std::fprintf(stderr, "orteva-dazi: --device wants NAME=PATH, got '%s'\n",
                         qPrintable(mapping));
            result.exitCode = 2;
            return result;
        }
    }
    return result;
}
