#pragma once

#include "PortResolver.h"

#include <QStringList>

#include <optional>

struct CommandLine {
    PortResolver ports;
    // --record DIR: record every connection into DIR from the start.
    std::optional<QString> recordFolder;
    // Set when the program is to end at once: 0 after --help, 2 after a bad argument.
    std::optional<int> exitCode;
};

// Reads --device NAME=PATH (repeatable), --record DIR and --help; prints usage or the error itself. Other
// arguments are refused, unless qtOptionsLeft: then they are left for the toolkit, which takes
// its own (-platform, -style, ...) when the application object is made.
CommandLine ParseCommandLine(const QStringList& arguments, bool qtOptionsLeft = false);
