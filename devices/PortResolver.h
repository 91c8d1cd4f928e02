#pragma once

#include "devices/FoundDevice.h"
#include "devices/PortMap.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Turns a port number into a device path at the moment of each open: 1..200 are COMn, 201..255
// TELNET. A mapping given with --device NAME=PATH wins, then the saved map, then the automatic
// map of the devices present (see MapPort). Copies share one map, so what the Ports dialog saves
// reaches the channel's copy at its next open.
class PortResolver {
public:
    using DeviceFinder = std::function<std::vector<FoundDevice>()>;

    struct Assignment {
        QString name; // upper-case logical name
        QString path;
    };

    // Nothing mapped; the devices come from the system's enumeration.
    PortResolver();

    // Logical name of a port number.
    static QString LogicalName(std::uint8_t port);
    // True for COM1..COM200 and TELNET (upper case).
    static bool IsLogicalName(const QString& name);
    // NAME=PATH with NAME in any case; nothing when the argument is not of that form or NAME is
    // no port name.
    static std::optional<Assignment> ParseMapping(const QString& argument);

    // Adds a command-line mapping; false when the argument is malformed or its name is mapped
    // already.
    bool AddMapping(const QString& argument);
    NamedPaths CommandLineMappings() const;

    void SetSavedMappings(NamedPaths saved);
    NamedPaths SavedMappings() const;

    // Replaces the system's enumeration, for tests.
    void SetDeviceFinder(DeviceFinder finder);
    std::vector<FoundDevice> FindDevices() const;

    // The device a logical name opens now, and where that comes from.
    PortMapping Mapping(const QString& name) const;
    std::optional<QString> DevicePath(std::uint8_t port) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
