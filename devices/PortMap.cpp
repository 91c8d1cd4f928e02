/*
 * Decides which device path a port name opens. MapPort tries the command line, then the saved map,
 * and then deals the unclaimed devices out to the unclaimed names, both in a fixed order:
 * AutomaticOrder sorts the devices, and the names count up from COM1. The result is worked out
 * anew from the arguments on each call, with no state kept.
 */
#include "devices/PortMap.h"

#include "devices/PortNames.h"

#include <algorithm>
#include <tuple>

namespace {
// "ttyS10" after "ttyS9": the name without its trailing digits, then the number.
std::tuple<QString, qulonglong, QString> NodeKey(const QString& node) {
    qsizetype digits = node.size();
    while (digits > 0 && node[digits - 1].isDigit()) {
        --digits;
    }
    // No digits, or too many for the type, count as 0; the full name then breaks the tie.
    return {node.left(digits), node.mid(digits).toULongLong(), node};
}

bool Named(const FoundDevice& device, const NamedPaths& mappings) {
    return std::any_of(mappings.begin(), mappings.end(), [&](const auto& mapping) {
        // Paths are compared as text. The empty check keeps a device without a link from matching
        // an empty path.
        return mapping.second == device.node ||
               (!device.byId.isEmpty() && mapping.second == device.byId);
    });
}
} // namespace

QString SourceText(MappingSource source) {
    switch (source) {
    case MappingSource::CommandLine:
        return QStringLiteral("command line");
    case MappingSource::Saved:
        return QStringLiteral("saved");
    case MappingSource::Automatic:
        return QStringLiteral("automatic");
    case MappingSource::None:
        break;
    }
    return QStringLiteral("none");
}

std::vector<FoundDevice> AutomaticOrder(std::vector<FoundDevice> found) {
    const auto key = [](const FoundDevice& device) {
        const int group = device.kind == DeviceKind::Adapter ? (device.byId.isEmpty() ? 1 : 0) : 2;
        return std::tuple(group, device.byId, NodeKey(device.node));
    };
    std::stable_sort(found.begin(), found.end(),
                     [&](const FoundDevice& a, const FoundDevice& b) { return key(a) < key(b); });
    return found;
}

bool IsAutomaticName(const QString& name) {
    // The number after the last COM port gives TELNET.
    return IsLogicalName(name) && name != LogicalName(kComPortCount + 1);
}

PortMapping MapPort(const QString& name, const NamedPaths& commandLine, const NamedPaths& saved,
                    const std::vector<FoundDevice>& found) {
    if (const auto it = commandLine.find(name); it != commandLine.end()) {
        return {it->second, MappingSource::CommandLine};
    }
    if (const auto it = saved.find(name); it != saved.end()) {
        return {it->second, MappingSource::Saved};
    }
    if (!IsAutomaticName(name)) {
        return {};
    }
    const auto isFree = [&](int number) {
        const QString other = LogicalName(static_cast<std::uint8_t>(number));
        return !commandLine.contains(other) && !saved.contains(other);
    };
    // Counts the free names below name. With COM1 saved, COM3 has one, COM2, so index is 1 and it
    // gets the second unclaimed device.
    std::size_t index = 0; // of the device that goes to name
    // Ends at 200 or before, since name is one of COM1..COM200 here, so the cast cannot wrap.
    for (int number = 1; LogicalName(static_cast<std::uint8_t>(number)) != name; ++number) {
        index += isFree(number) ? 1 : 0;
    }
    for (const FoundDevice& device : AutomaticOrder(found)) {
        if (Named(device, commandLine) || Named(device, saved)) {
            continue;
        }
        if (index == 0) {
            return {device.OpenPath(), MappingSource::Automatic};
        }
        --index;
    }
    return {};
}
