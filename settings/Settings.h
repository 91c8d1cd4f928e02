#pragma once

#include "devices/PortMap.h"
#include "settings/BoardGroup.h"
#include "settings/PublishGroup.h"
#include "trends/AlarmSettings.h"

#include <QString>

#include <QStringList>
#include <optional>

// The settings file, loaded once at start and passed down; nothing else reads the file. Each
// group has a reader and a writer over the one QSettings object that LoadSettings and
// SaveSettings open, so a further group joins there; [ports] alone is read from the file's text
// (PortsGroup.h).
struct Settings {
    NamedPaths ports;        // [ports] COM1.. and TELNET = absolute device paths
    bool reconnect = true;   // [connection] reconnect
    AlarmSettings alarms;    // [alarms] the trends' limits and delays
    PublishSettings publish; // [publish] the broker the window publishes to
    BoardSettings board;     // [board] the station board's broker, read only
};

// $XDG_CONFIG_HOME/orteva-dazi/orteva-dazi.conf, ~/.config/... when the variable is unset.
QString SettingsFilePath();

// What LoadSettings read, and what it could not: one line a problem, naming the file, for the
// program to print.
struct LoadedSettings {
    Settings settings;
    QStringList problems;
};

// Reads the file; a missing file gives the defaults. An unreadable file, a file with malformed
// lines, and every entry it ignores cost one problem each; the program goes on with what it
// could read.
LoadedSettings LoadSettings(const QString& path);

// Writes the file (and its directory), keeping the groups this struct does not hold. Nothing,
// or the problem ("path: what is wrong") when the file cannot be written.
std::optional<QString> SaveSettings(const Settings& settings, const QString& path);
