#pragma once

#include "publish/PublishRequest.h"
#include "settings/PublishGroup.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the window publishes with: --publish and its companions when the command line names a
// broker (they replace the settings file's [publish] as a whole, so that a password meant for
// one broker never goes to another), else the file's group. Publishing starts with the window
// after --publish, or with enabled=true in the file.
struct MonitorPublishing {
    publish::PublishRequest request;
    bool fromStart = false;
};
MonitorPublishing ChoosePublishing(const PublishSettings& file,
                                   const publish::PublishRequest& commandLine);

// The publisher's options, each connection's port still to name (PortOptions); nothing when no
// broker is named. A bad URL, an unreadable password file or a name that cannot be a topic
// level: one stderr line and a message box, and nothing.
std::optional<publish::Publisher::Options>
CheckedPublishing(const publish::PublishRequest& request);

// `options` for a connection on `port`, which opens `devicePath`: the module is the port's name
// unless one was given.
publish::Publisher::Options PortOptions(publish::Publisher::Options options, std::uint8_t port,
                                        const QString& devicePath);
