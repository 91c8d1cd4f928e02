#pragma once

#include "devices/FoundDevice.h"

#include <QString>

#include <map>
#include <vector>

// Where the device of a port name comes from, strongest first.
enum class MappingSource { CommandLine, Saved, Automatic, None };

// "command line", "saved", "automatic", "none".
QString SourceText(MappingSource source);

struct PortMapping {
    QString path; // empty with MappingSource::None
    MappingSource source = MappingSource::None;

    friend bool operator==(const PortMapping&, const PortMapping&) = default;
};

using NamedPaths = std::map<QString, QString>; // upper-case logical name -> device path

// The found devices in the order the automatic map hands out names: adapters by their by-id
// names, adapters without a by-id link by node, then the UARTs by node.
std::vector<FoundDevice> AutomaticOrder(std::vector<FoundDevice> found);

// True for the names the automatic map hands out: COM1..COM200.
bool IsAutomaticName(const QString& name);

// The device a logical name opens. A name given on the command line wins, then the saved map;
// a path there is taken as it is, present or not. The names without either take, from COM1 up,
// the found devices in automatic order that no given or saved mapping names already, so every
// device present is reachable and none is reached under two names. TELNET is never automatic.
PortMapping MapPort(const QString& name, const NamedPaths& commandLine, const NamedPaths& saved,
                    const std::vector<FoundDevice>& found);
