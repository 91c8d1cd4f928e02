#pragma once

#include <QString>
#include <QStringView>

// A key or value of the settings file as a message may quote it: control characters (NUL
// included) written as \xNN, and at most kEchoedLength characters, the rest counted.
inline constexpr qsizetype kEchoedLength = 64;
QString Echoed(QStringView text);
