#pragma once

#include "devices/FoundDevice.h"

#include <QString>

#include <vector>

inline constexpr char kByIdDirectory[] = "/dev/serial/by-id";

// The serial devices present now, as the system's serial port enumeration lists them, each with
// its by-id link looked up in byIdDirectory.
std::vector<FoundDevice>
DiscoverPorts(const QString& byIdDirectory = QString::fromLatin1(kByIdDirectory));

// The first link (by name) in directory that resolves to node; empty when none does.
QString ByIdLink(const QString& node, const QString& directory);
