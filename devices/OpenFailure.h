#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

// The lines shown below "Com_Port %d Open Fail": the device, why it could not be opened in
// plain words, and what usually helps.
QStringList OpenFailureLines(const QString& devicePath, int error);

// The same for a port name that has no device at all.
QStringList NoDeviceLines(const QString& logicalName);

// "minicom (pid 1234)" for a process other than this one that has devicePath open; from /proc,
// where entries that cannot be read are passed over.
std::optional<QString> ProgramHolding(const QString& devicePath, pid_t self);
