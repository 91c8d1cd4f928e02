#pragma once

#include "trends/AlarmSettings.h"

#include <QStringList>

class QSettings;

// The [alarms] group of the settings file, one key a value of the trends' limits. Reading takes
// the keys the group has; a missing key keeps its value, a bad one keeps it too and is named in
// the returned lines, one a key.
QStringList ReadAlarms(QSettings& file, AlarmSettings& alarms);
void WriteAlarms(QSettings& file, const AlarmSettings& alarms);
