#pragma once

#include "trends/Alarm.h"

#include <QString>

#include <optional>

enum class TrendEventKind {
    Desaturation3, // SpO2 at least 3 points below its baseline
    Desaturation4, // at least 4 points below
    AlarmRaised,
    AlarmCleared,
};

// One line of the event list and of events.csv: a desaturation, or an alarm raised or cleared.
struct TrendEvent {
    double seconds = 0.0; // since the connection was opened; a desaturation's start
    TrendEventKind kind = TrendEventKind::Desaturation3;
    Alarm alarm = Alarm::Spo2Low; // the alarm raised or cleared; left as it is by a desaturation
    std::optional<double> value;  // lowest SpO2 of a desaturation; the reading of an alarm
    QString text;
    bool operator==(const TrendEvent&) const = default;
};

// The kind as events.csv and the event list name it: "desat3", "desat4", "raise:spo2-low",
// "clear:spo2-low", ...
QString EventKindText(const TrendEvent& event);

// The event in a few words, as the event list shows it: "3% desaturation", "SpO2 low alarm",
// "SpO2 low cleared".
QString EventTitle(const TrendEvent& event);

struct Desaturation;
struct AlarmChange;
struct AlarmSettings;

TrendEvent DesaturationEvent(const Desaturation& desaturation);
TrendEvent AlarmEvent(double seconds, const AlarmChange& change, const AlarmSettings& settings);
