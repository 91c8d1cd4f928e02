#include "PortResolver.h"

QString PortResolver::LogicalName(std::uint8_t port) {
    return port <= 200 ? QStringLiteral("COM%1").arg(port) : QStringLiteral("TELNET");
}

bool PortResolver::AddMapping(const QString& argument) {
    const qsizetype equals = argument.indexOf(u'=');
    if (equals <= 0 || equals == argument.size() - 1) {
        return false;
    }
    m_mappings[argument.left(equals).toUpper()] = argument.mid(equals + 1);
    return true;
}

std::optional<QString> PortResolver::DevicePath(std::uint8_t port) const {
    const QString name = LogicalName(port);
    if (const auto it = m_mappings.find(name); it != m_mappings.end()) {
        return it->second;
    }
    if (port >= 1 && port <= 200) {
        return QStringLiteral("/dev/ttyS%1").arg(port - 1);
    }
    return std::nullopt;
}
