/*
 * Keeps the command-line and saved mappings and the device finder in one Shared object, which the
 * copies of a resolver use together under its mutex. Mapping takes a snapshot of both maps, scans
 * for devices only if it must, and leaves the choice to MapPort; DevicePath does the same from a
 * port number. No result is cached, so each call works from the current state.
 */
#include "devices/PortResolver.h"

#include "devices/PortDiscovery.h"
#include "devices/PortNames.h"

#include <mutex>

struct PortResolver::Shared {
    // The Ports dialog saves on the event thread; an open may come from another thread.
    mutable std::mutex mutex;
    NamedPaths commandLine;
    NamedPaths saved;
    DeviceFinder finder = [] { return DiscoverPorts(); };
};

PortResolver::PortResolver() : m_shared(std::make_shared<Shared>()) {}

QString PortResolver::LogicalName(std::uint8_t port) {
    // Without the leading :: this would call itself.
    return ::LogicalName(port);
}

bool PortResolver::IsLogicalName(const QString& name) {
    return ::IsLogicalName(name);
}

std::optional<PortResolver::Assignment> PortResolver::ParseMapping(const QString& argument) {
    const qsizetype equals = argument.indexOf(u'=');
    // Rejects a missing "=", an empty name and an empty path; further "=" signs belong to the
    // path.
    if (equals <= 0 || equals == argument.size() - 1) {
        return std::nullopt;
    }
    const QString name = argument.left(equals).toUpper();
    if (!IsLogicalName(name)) {
        return std::nullopt;
    }
    return Assignment{name, argument.mid(equals + 1)};
}

bool PortResolver::AddMapping(const QString& argument) {
    const std::optional<Assignment> mapping = ParseMapping(argument);
    if (!mapping) {
        return false;
    }
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->commandLine.emplace(mapping->name, mapping->path).second;
}

NamedPaths PortResolver::CommandLineMappings() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->commandLine;
}

void PortResolver::SetSavedMappings(NamedPaths saved) {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->saved = std::move(saved);
}

NamedPaths PortResolver::SavedMappings() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->saved;
}

void PortResolver::SetDeviceFinder(DeviceFinder finder) {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->finder = std::move(finder);
}

std::vector<FoundDevice> PortResolver::FindDevices() const {
    DeviceFinder finder;
    {
        const std::lock_guard lock(m_shared->mutex);
        finder = m_shared->finder;
    }
    // Called on a copy and without the lock, so a slow scan does not hold up other threads.
    return finder();
}

PortMapping PortResolver::Mapping(const QString& name) const {
    // Both maps are copied under one lock so that they belong together. It is released before
    // FindDevices, which takes the same non-recursive mutex.
    NamedPaths commandLine;
    NamedPaths saved;
    {
        const std::lock_guard lock(m_shared->mutex);
        commandLine = m_shared->commandLine;
        saved = m_shared->saved;
    }
    // The enumeration is asked only when the automatic map may decide.
    const bool automatic =
        IsAutomaticName(name) && !commandLine.contains(name) && !saved.contains(name);
    return MapPort(name, commandLine, saved,
                   automatic ? FindDevices() : std::vector<FoundDevice>{});
}

std::optional<QString> PortResolver::DevicePath(std::uint8_t port) const {
    const PortMapping mapping = Mapping(LogicalName(port));
    if (mapping.source == MappingSource::None) {
        return std::nullopt;
    }
    return mapping.path;
}
