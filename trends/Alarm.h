#pragma once

#include <QString>

#include <array>

// The conditions the trends alarm on: three reading limits and three technical alerts.
enum class Alarm {
    Spo2Low,
    PulseLow,
    PulseHigh,
    LinkLost,
    SensorOff,
    FingerOff,
};

inline constexpr std::array kAlarms{Alarm::Spo2Low,  Alarm::PulseLow,  Alarm::PulseHigh,
                                    Alarm::LinkLost, Alarm::SensorOff, Alarm::FingerOff};

// Short machine name, as in events.csv: "spo2-low".
QString AlarmName(Alarm alarm);
// What a user reads: "SpO2 low".
QString AlarmTitle(Alarm alarm);
