/*
 * Builds the logical name of a port and looks it up in the mappings; without an entry the device
 * path is derived from the number.
 */
#include "PortResolver.h"

QString PortResolver::LogicalName(std::uint8_t port) {
    // Port 0 gives COM0, which IsLogicalName rejects, so it can have no mapping and no device
    // path.
    return port <= 200 ? QStringLiteral("COM%1").arg(port) : QStringLiteral("TELNET");
}

bool PortResolver::IsLogicalName(const QString& name) {
    if (name == QLatin1String("TELNET")) {
        return true;
    }
    if (!name.startsWith(QLatin1String("COM"))) {
        return false;
    }
    const QString digits = name.mid(3);
    bool ok = false;
    const int number = digits.toInt(&ok);
    // "COM01" is not a name the monitor ever builds.
    return ok && number >= 1 && number <= 200 && digits == QString::number(number);
}

bool PortResolver::AddMapping(const QString& argument) {
    const qsizetype equals = argument.indexOf(u'=');
    // Neither name nor path may be empty. The first equals sign splits, so COM3=/dev/a=b maps COM3
    // to /dev/a=b.
    if (equals <= 0 || equals == argument.size() - 1) {
        return false;
    }
    const QString name = argument.left(equals).toUpper();
    if (!IsLogicalName(name)) {
        return false;
    }
    // A later mapping of the same name replaces the former.
    m_mappings[name] = argument.mid(equals + 1);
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
