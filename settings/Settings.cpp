/*
 * Turns the settings file into a Settings value and back, and works out where that file lies.
 * LoadSettings takes the ports from the raw text first, then passes one QSettings object through
 * the other group readers; their problems gather in one list, and a bad entry in one group does
 * not stop the next. SaveSettings opens its own QSettings object and forces the write before it
 * answers.
 */
#include "settings/Settings.h"

#include "settings/AlarmsGroup.h"
#include "settings/EchoedText.h"
#include "settings/PortsGroup.h"
#include "settings/PublishGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kConnectionGroup = QStringLiteral("connection");
const QString kReconnectKey = QStringLiteral("reconnect");

// One problem: the file, then what is wrong in it.
QString Problem(const QString& path, const QString& what) {
    return path + QStringLiteral(": ") + what;
}

QString Ignored(const QString& path, const QString& group, const QString& key, const char* why) {
    // All three texts go in with one arg call, so a %1 or %2 inside a key from the file is not
    // filled in again.
    return Problem(
        path, QStringLiteral("ignoring [%1] %2: %3").arg(group, Echoed(key), QLatin1String(why)));
}

void ReadConnection(QSettings& file, LoadedSettings& loaded) {
    file.beginGroup(kConnectionGroup);
    for (const QString& key : file.childKeys()) {
        // Lower case first, so True and TRUE count as true; yes or 1 is refused and the default
        // stays.
        const QString value = file.value(key).toString().toLower();
        if (key != kReconnectKey) {
            loaded.problems << Ignored(file.fileName(), kConnectionGroup, key, "unknown setting");
        } else if (value == QLatin1String("true") || value == QLatin1String("false")) {
            loaded.settings.reconnect = value == QLatin1String("true");
        } else {
            loaded.problems << Ignored(file.fileName(), kConnectionGroup, key,
                                       "wants true or false");
        }
    }
    // The same object goes on to the other readers, whose group names would otherwise resolve
    // below [connection].
    file.endGroup();
}

void WriteConnection(QSettings& file, const Settings& settings) {
    // The slash puts the key in its group, so no group may be open on the file here.
    file.setValue(kConnectionGroup + u'/' + kReconnectKey, settings.reconnect);
}
} // namespace

QString SettingsFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is to be ignored, as if unset.
    if (!QDir::isAbsolutePath(base)) {
        // An unset variable gives an empty string, which is not absolute either, so it ends here
        // too.
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/orteva-dazi/orteva-dazi.conf");
}

LoadedSettings LoadSettings(const QString& path) {
    LoadedSettings loaded;
    const QFileInfo info(path);
    if (!info.exists()) {
        return loaded;
    }
    QFile text(path);
    if (!info.isFile() || !text.open(QIODevice::ReadOnly)) {
        loaded.problems << Problem(
            path, QStringLiteral("cannot read the settings file; going on without it"));
        return loaded;
    }
    for (const QString& problem : ReadPorts(text.readAll(), loaded.settings.ports)) {
        loaded.problems << Problem(path, problem);
    }
    QSettings file(path, QSettings::IniFormat);
    // Only a look at every key sets the parser's status. The parser skips what it cannot read (a
    // '#' comment is enough); the rest still counts.
    file.allKeys();
    if (file.status() != QSettings::NoError) {
        loaded.problems << Problem(
            path, QStringLiteral("skipping the lines that are not 'key = value' or '[group]'"));
    }
    ReadConnection(file, loaded);
    for (const QString& problem : ReadAlarms(file, loaded.settings.alarms)) {
        loaded.problems << Problem(file.fileName(), problem);
    }
    for (const QString& problem : ReadPublish(file, loaded.settings.publish)) {
        loaded.problems << Problem(file.fileName(), problem);
    }
    for (const QString& problem : ReadBoard(file, loaded.settings.board)) {
        loaded.problems << Problem(file.fileName(), problem);
    }
    return loaded;
}

std::optional<QString> SaveSettings(const Settings& settings, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Problem(path, QStringLiteral("cannot make the settings folder"));
    }
    QSettings file(path, QSettings::IniFormat);
    // settings.board is not among the groups written: a change to it in memory is not saved.
    WritePorts(file, settings.ports);
    WriteConnection(file, settings);
    WriteAlarms(file, settings.alarms);
    WritePublish(file, settings.publish);
    // setValue only changes the object in memory. Without this the write would wait until later,
    // and status() below could not tell of its failure.
    file.sync();
    if (file.status() != QSettings::NoError) {
        return Problem(path, QStringLiteral("cannot write the settings file"));
    }
    return std::nullopt;
}
