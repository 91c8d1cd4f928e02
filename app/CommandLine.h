#pragma once

#include "devices/PortResolver.h"
#include "publish/PublishRequest.h"

#include <QStringList>

#include <optional>

struct CommandLine {
    PortResolver ports;       // the --device mappings
    bool listPorts = false;   // --list-ports: print the port table and end
    bool noReconnect = false; // --no-reconnect
    // --record DIR: record every connection into DIR from the start.
    std::optional<QString> recordFolder;
    // --publish URL and its companions: the broker to publish to from the start.
    publish::PublishRequest publish;
    // Set when the program is to end at once: 0 after --help or --version, 2 after a bad
    // argument.
    std::optional<int> exitCode;
};

// Reads --device NAME=PATH (repeatable, once per name), --list-ports, --no-reconnect,
// --record DIR, --publish URL [--password-file F] [--station NAME] [--module NAME] [--ca-file F],
// --help and --version; prints usage, the version or the error itself. Every
// other argument is refused, but for the toolkit's own options (-platform NAME, -style NAME, ...),
// which are left for it to take when the application object is made. Needs no display.
CommandLine ParseCommandLine(const QStringList& arguments);
