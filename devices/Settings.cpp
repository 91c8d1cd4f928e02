/*
 * Reads and writes the settings as an INI file through QSettings. LoadSettings starts from the
 * defaults and lets the readers for ports, connection and alarms fill in what they find; a bad
 * port or connection entry is reported on stderr and passed over, and the rest still loads.
 * SaveSettings runs the matching writers on the same file and then syncs it.
 */
#include "Settings.h"

#include "PortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdio>

namespace {
const QString kPortsGroup = QStringLiteral("ports");
const QString kConnectionGroup = QStringLiteral("connection");
const QString kReconnectKey = QStringLiteral("reconnect");

void Ignore(const QString& path, const QString& group, const QString& key, const char* why) {
    std::fprintf(stderr, "%s: %s: ignoring [%s] %s: %s\n", program_invocation_short_name,
                 qPrintable(path), qPrintable(group), qPrintable(key), why);
}

void ReadPorts(QSettings& file, Settings& settings) {
    file.beginGroup(kPortsGroup);
    for (const QString& key : file.childKeys()) {
        const QString value = file.value(key).toString();
        if (!IsLogicalName(key.toUpper())) {
            Ignore(file.fileName(), kPortsGroup, key, "not a port name (COM1..COM200, TELNET)");
        } else if (!QDir::isAbsolutePath(value)) {
            Ignore(file.fileName(), kPortsGroup, key, "the device is not an absolute path");
        } else {
            // Upper case makes com3 and COM3 the same entry; if the file has both, the one read
            // later wins.
            settings.ports[key.toUpper()] = value;
        }
    }
    file.endGroup();
}

void WritePorts(QSettings& file, const Settings& settings) {
    // setValue only adds or replaces, so names no longer mapped would stay in the file without
    // this. It comes before beginGroup, since inside the group the key would mean ports/ports.
    file.remove(kPortsGroup);
    file.beginGroup(kPortsGroup);
    for (const auto& [name, path] : settings.ports) {
        file.setValue(name, path);
    }
    file.endGroup();
}

void ReadConnection(QSettings& file, Settings& settings) {
    file.beginGroup(kConnectionGroup);
    for (const QString& key : file.childKeys()) {
        // Only the value is lower-cased: "True" is accepted, while the key must match exactly.
        const QString value = file.value(key).toString().toLower();
        if (key != kReconnectKey) {
            Ignore(file.fileName(), kConnectionGroup, key, "unknown setting");
        } else if (value == QLatin1String("true") || value == QLatin1String("false")) {
            settings.reconnect = value == QLatin1String("true");
        } else {
            Ignore(file.fileName(), kConnectionGroup, key, "wants true or false");
        }
    }
    file.endGroup();
}

void WriteConnection(QSettings& file, const Settings& settings) {
    // Written by its full key, connection/reconnect, so other keys in the group stay.
    file.setValue(kConnectionGroup + u'/' + kReconnectKey, settings.reconnect);
}

void ReadAlarms(QSettings& file, Settings& settings) {
    for (const QString& problem : settings.alarms.Load(file)) {
        std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name,
                     qPrintable(file.fileName()), qPrintable(problem));
    }
}
} // namespace

QString SettingsFilePath() {
    // Unset gives an empty string, which is not absolute either, so the one test below covers both
    // cases.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is to be ignored, as if unset.
    if (!QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/orteva-dazi/orteva-dazi.conf");
}

Settings LoadSettings(const QString& path) {
    Settings settings;
    const QFileInfo info(path);
    // Having no file yet is normal and goes unreported; the defaults stand.
    if (!info.exists()) {
        return settings;
    }
    // A folder, or a file without read permission, is reported, but the caller still gets the
    // defaults.
    if (!info.isFile() || !info.isReadable()) {
        std::fprintf(stderr, "%s: %s: cannot read the settings file; going on without it\n",
                     program_invocation_short_name, qPrintable(path));
        return settings;
    }
    QSettings file(path, QSettings::IniFormat);
    // Only a look at every key sets the parser's status. The parser skips what it cannot read (a
    // '#' comment is enough); the rest still counts.
    file.allKeys();
    if (file.status() != QSettings::NoError) {
        std::fprintf(stderr, "%s: %s: skipping the lines that are not 'key = value' or '[group]'\n",
                     program_invocation_short_name, qPrintable(path));
    }
    ReadPorts(file, settings);
    ReadConnection(file, settings);
    ReadAlarms(file, settings);
    return settings;
}

bool SaveSettings(const Settings& settings, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        std::fprintf(stderr, "%s: %s: cannot make the settings folder\n",
                     program_invocation_short_name, qPrintable(path));
        return false;
    }
    // Opening the existing file keeps the keys that nothing below changes.
    QSettings file(path, QSettings::IniFormat);
    WritePorts(file, settings);
    WriteConnection(file, settings);
    settings.alarms.Save(file);
    // Writes now; without it the status below could not show a failed write.
    file.sync();
    if (file.status() != QSettings::NoError) {
        std::fprintf(stderr, "%s: %s: cannot write the settings file\n",
                     program_invocation_short_name, qPrintable(path));
        return false;
    }
    return true;
}
