/*
 * Names port numbers and checks names. Port 0 gives "COM0", which IsLogicalName rejects.
 */
#include "devices/PortNames.h"

QString LogicalName(std::uint8_t port) {
    return port <= kComPortCount ? QStringLiteral("COM%1").arg(port) : QStringLiteral("TELNET");
}

bool IsLogicalName(const QString& name) {
    if (name == QLatin1String("TELNET")) {
        return true;
    }
    if (!name.startsWith(QLatin1String("COM"))) {
        return false;
    }
    const QString digits = name.mid(3);
    bool ok = false;
    // toInt also accepts forms such as "+5", so the number is written back and compared.
    const int number = digits.toInt(&ok);
    // "COM01" is not a name the monitor ever builds.
    return ok && number >= 1 && number <= kComPortCount && digits == QString::number(number);
}
