#pragma once

inline constexpr int kSpo2LimitLowest = 50;
inline constexpr int kSpo2LimitHighest = 100;
inline constexpr int kPulseLimitLowest = 20;
inline constexpr int kPulseLimitHighest = 300;
inline constexpr int kAlarmDelayHighest = 120;

// A limit and how many seconds the reading must stay beyond it before the alarm is raised.
struct LimitSetting {
    int limit = 0;
    int delaySeconds = 10;
    bool operator==(const LimitSetting&) const = default;
};

// The alarm limits, kept in the [alarms] group of the settings file.
struct AlarmSettings {
    LimitSetting spo2Low{90, 10};
    LimitSetting pulseLow{50, 10};
    LimitSetting pulseHigh{120, 10};

    // A low pulse limit at or above the high one would raise both alarms at once.
    bool PulseLimitsCross() const { return pulseLow.limit >= pulseHigh.limit; }

    bool operator==(const AlarmSettings&) const = default;
};
