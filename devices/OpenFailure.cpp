/*
 * Turns the error of a failed open into lines of text for the user. OpenFailureLines picks the
 * lines by errno value and, for a busy device, asks ProgramHolding to search /proc for the process
 * that has it open. NoDeviceLines covers the case where there was no path to try.
 */
#include "devices/OpenFailure.h"

#include "base/ErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>

namespace {
// Starts in lower case because it completes a sentence after "or".
const QString kChooseInPorts = QStringLiteral("choose a device in Ports...");
} // namespace

std::optional<QString> ProgramHolding(const QString& devicePath, pid_t self) {
    // The links in /proc name the kernel node, so a by-id link must be resolved before the
    // comparison.
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty()) {
        return std::nullopt;
    }
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool isPid = false;
        const pid_t pid = process.toInt(&isPid);
        if (!isPid || pid == self) {
            continue;
        }
        const QString fdDirectory = QStringLiteral("/proc/%1/fd").arg(pid);
        // A directory this user may not read lists as empty, so finding no holder does not prove
        // that there is none.
        for (const QString& fd : QDir(fdDirectory).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fdDirectory + u'/' + fd) != target) {
                continue;
            }
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            // The process may end before its name is read; its pid is still told.
            const QString name = comm.open(QIODevice::ReadOnly)
                                     ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                     : QStringLiteral("a program");
            return QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
        }
    }
    return std::nullopt;
}

QStringList OpenFailureLines(const QString& devicePath, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {devicePath, QStringLiteral("The device is not present."),
                QStringLiteral("Plug the adapter in, or ") + kChooseInPorts};
    case EACCES:
    case EPERM:
        return {devicePath, QStringLiteral("Permission denied: you may not use this device."),
                QStringLiteral("Join the dialout group:"),
                QStringLiteral("sudo usermod -aG dialout \"$USER\""),
                QStringLiteral("then log in again.")};
    case EBUSY: {
        // This process is left out of the search, and when no holder is found the text stays
        // general.
        const std::optional<QString> holder = ProgramHolding(devicePath, ::getpid());
        return {devicePath,
                holder ? QStringLiteral("Busy: %1 is using it.").arg(*holder)
                       : QStringLiteral("Busy: another program is using it."),
                QStringLiteral("Close that program, or ") + kChooseInPorts};
    }
    case ENOTTY:
    case EINVAL:
        return {devicePath, QStringLiteral("This is not a serial device."),
                QStringLiteral("Choose a serial device in Ports...")};
    default:
        break;
    }
    return {devicePath, QString::fromLocal8Bit(ErrorText(error).c_str()) + u'.'};
}

QStringList NoDeviceLines(const QString& logicalName) {
    return {QStringLiteral("No device is mapped to %1.").arg(logicalName),
            QStringLiteral("Plug an adapter in, or ") + kChooseInPorts};
}
