#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The [board] group of the settings file: where the station board reads. Its command line
// names them too, and wins. The board writes nothing, so the group is only read.
struct BoardSettings {
    QString broker;       // broker = mqtt://[user@]host[:port][/prefix]
    QString prefix;       // prefix = the topics' first levels, else the URL's
    QString passwordFile; // password_file
    QString caFile;       // ca_file
    bool operator==(const BoardSettings&) const = default;
};

// Takes the keys the group has; an unknown or empty one is named in the returned lines.
QStringList ReadBoard(QSettings& file, BoardSettings& board);
