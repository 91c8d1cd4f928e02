#pragma once

#include <QString>

#include <optional>

// One line of the event list and of events.csv: a desaturation, or an alarm raised or cleared.
struct TrendEvent {
    double seconds = 0.0;        // since the connection was opened; a desaturation's start
    QString kind;                // "desat3", "desat4", "raise:spo2-low", "clear:spo2-low", ...
    std::optional<double> value; // lowest SpO2 of a desaturation; the reading of an alarm
    QString text;
    bool operator==(const TrendEvent&) const = default;
};

struct Desaturation;
struct AlarmChange;
struct AlarmSettings;

TrendEvent DesaturationEvent(const Desaturation& desaturation);
TrendEvent AlarmEvent(double seconds, const AlarmChange& change, const AlarmSettings& settings);
