#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// Turns a port number into a device path: 1..200 are COMn, 201..255 TELNET. A mapping given
// with --device NAME=PATH wins; otherwise COMn is /dev/ttyS<n-1> and TELNET has no device.
class PortResolver {
public:
    // Logical name of a port number.
    static QString LogicalName(std::uint8_t port);
    // True for COM1..COM200 and TELNET (upper case).
    static bool IsLogicalName(const QString& name);
    // Adds a NAME=PATH mapping (NAME in any case); false when the argument is not of that form
    // or NAME is no port name.
    bool AddMapping(const QString& argument);
    std::optional<QString> DevicePath(std::uint8_t port) const;

private:
    std::map<QString, QString> m_mappings;  // upper-case logical name -> device path
};
