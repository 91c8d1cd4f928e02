#pragma once

#include <QString>

#include <cstdint>

// Port numbers 1..200 are COM1..COM200, 201..255 all TELNET.
inline constexpr int kComPortCount = 200;
// The window's selector offers COM1..COM9; the Ports dialog and --list-ports show those.
inline constexpr int kSelectorPorts = 9;

// Logical name of a port number.
QString LogicalName(std::uint8_t port);
// True for COM1..COM200 and TELNET (upper case).
bool IsLogicalName(const QString& name);
