#pragma once

#include "devices/PortResolver.h"

#include <QStringList>

#include <optional>

struct CommandLine {
    PortResolver ports;       // the --device mappings
    bool listPorts = false;   // --list-ports: print the port table and end
    bool noReconnect = false; // --no-reconnect
    // --record DIR: record every connection into DIR from the start.
    std::optional<QString> recordFolder;
    // Set when the program is to end at once: 0 after --help or --version, 2 after a bad
    // argument.
    std::optional<int> exitCode;
};

// Reads --device NAME=PATH (repeatable, once per name), --list-ports, --no-reconnect,
// --record DIR, --help and --version; prints usage, the version or the error itself. Other
// arguments are refused, unless qtOptionsLeft: then they are left for the toolkit, which takes
// its own (-platform, -style, ...) when the application object is made.
CommandLine ParseCommandLine(const QStringList& arguments, bool qtOptionsLeft = false);
