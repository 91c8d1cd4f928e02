#pragma once

#include <QString>

#include <cstdint>

// Port numbers 1..200 are COM1..COM200, 201..255 all TELNET.
inline constexpr int kComPortCount = 200;

// Logical name of a port number.
QString LogicalName(std::uint8_t port);
// True for COM1..COM200 and TELNET (upper case).
bool IsLogicalName(const QString& name);
