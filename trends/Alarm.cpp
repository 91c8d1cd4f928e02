/*
 * Maps each alarm to two fixed texts, a machine name and a title for the user. The switches have
 * no default, so a compiler that warns about unhandled enumerators can point out a newly added
 * alarm in both.
 */
#include "trends/Alarm.h"

QString AlarmName(Alarm alarm) {
    switch (alarm) {
    case Alarm::Spo2Low:
        return QStringLiteral("spo2-low");
    case Alarm::PulseLow:
        return QStringLiteral("pulse-low");
    case Alarm::PulseHigh:
        return QStringLiteral("pulse-high");
    case Alarm::LinkLost:
        return QStringLiteral("link-lost");
    case Alarm::SensorOff:
        return QStringLiteral("sensor-off");
    case Alarm::FingerOff:
        return QStringLiteral("finger-off");
    }
    // Reached only with a value outside the enumerators, which gives a null string.
    return {};
}

QString AlarmTitle(Alarm alarm) {
    switch (alarm) {
    case Alarm::Spo2Low:
        return QStringLiteral("SpO2 low");
    case Alarm::PulseLow:
        return QStringLiteral("Pulse low");
    case Alarm::PulseHigh:
        return QStringLiteral("Pulse high");
    case Alarm::LinkLost:
        return QStringLiteral("Link lost");
    case Alarm::SensorOff:
        return QStringLiteral("Sensor off");
    case Alarm::FingerOff:
        return QStringLiteral("Finger off");
    }
    return {};
}
