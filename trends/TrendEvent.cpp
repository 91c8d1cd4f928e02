#include "TrendEvent.h"

#include "DesaturationDetector.h"
#include "LimitAlarms.h"

namespace {
struct LimitText {
    const LimitSetting* setting;
    const char* unit;
    const char* side;
};

std::optional<LimitText> LimitTextOf(Alarm alarm, const AlarmSettings& settings) {
    switch (alarm) {
    case Alarm::Spo2Low:
        return LimitText{&settings.spo2Low, "%", "below"};
    case Alarm::PulseLow:
        return LimitText{&settings.pulseLow, "/min", "below"};
    case Alarm::PulseHigh:
        return LimitText{&settings.pulseHigh, "/min", "above"};
    case Alarm::LinkLost:
    case Alarm::SensorOff:
    case Alarm::FingerOff:
        break;
    }
    return std::nullopt;
}
} // namespace

TrendEvent DesaturationEvent(const Desaturation& desaturation) {
    TrendEvent event;
    event.seconds = desaturation.start;
    event.kind = QStringLiteral("desat%1").arg(desaturation.depth);
    event.value = desaturation.nadir;
    event.text = QStringLiteral("SpO2 down to %1% from a baseline of %2% for %3 s (%4% rule)")
                     .arg(desaturation.nadir)
                     .arg(desaturation.baseline, 0, 'f', 1)
                     .arg(desaturation.duration, 0, 'f', 0)
                     .arg(desaturation.depth);
    return event;
}

TrendEvent AlarmEvent(double seconds, const AlarmChange& change, const AlarmSettings& settings) {
    TrendEvent event;
    event.seconds = seconds;
    event.kind = (change.raised ? QStringLiteral("raise:") : QStringLiteral("clear:")) +
                 AlarmName(change.alarm);
    if (change.reading) {
        event.value = *change.reading;
    }
    const std::optional<LimitText> limit = LimitTextOf(change.alarm, settings);
    if (!limit || !change.reading) {
        event.text =
            AlarmTitle(change.alarm) + (change.raised ? QString() : QStringLiteral(" cleared"));
    } else if (change.raised) {
        event.text = QStringLiteral("%1: %2%3, %4 %5%3 for %6 s")
                         .arg(AlarmTitle(change.alarm))
                         .arg(*change.reading)
                         .arg(QString::fromLatin1(limit->unit))
                         .arg(QString::fromLatin1(limit->side))
                         .arg(limit->setting->limit)
                         .arg(limit->setting->delaySeconds);
    } else {
        event.text = QStringLiteral("%1 cleared: %2%3")
                         .arg(AlarmTitle(change.alarm))
                         .arg(*change.reading)
                         .arg(QString::fromLatin1(limit->unit));
    }
    return event;
}
