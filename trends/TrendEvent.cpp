/*
 * Builds events from desaturations and alarm changes and words them in three ways: a short kind, a
 * title and a full text. The full text is composed once, when the event is made, so it keeps the
 * limits in force at that moment even if the settings change later. The kind and the title are
 * worked out from the event on each call.
 */
#include "trends/TrendEvent.h"

#include "trends/DesaturationDetector.h"
#include "trends/LimitAlarms.h"

namespace {
struct LimitText {
    // Points into the settings passed to LimitTextOf, so a LimitText must not outlive them.
    const LimitSetting* setting;
    const char* unit;
    const char* side;
};

std::optional<LimitText> LimitTextOf(Alarm alarm, const AlarmSettings& settings) {
    switch (alarm) {
    case Alarm::Spo2Low:
        return LimitText{&settings.spo2Low, "%", "<"};
    case Alarm::PulseLow:
        return LimitText{&settings.pulseLow, "/min", "<"};
    case Alarm::PulseHigh:
        return LimitText{&settings.pulseHigh, "/min", ">"};
    // These alerts have no limit to quote. They are listed without a default label, so that a
    // compiler can warn when a new alarm is missing here.
    case Alarm::LinkLost:
    case Alarm::SensorOff:
    case Alarm::FingerOff:
        break;
    }
    return std::nullopt;
}
} // namespace

QString EventKindText(const TrendEvent& event) {
    switch (event.kind) {
    case TrendEventKind::Desaturation3:
        return QStringLiteral("desat3");
    case TrendEventKind::Desaturation4:
        return QStringLiteral("desat4");
    case TrendEventKind::AlarmRaised:
        return QStringLiteral("raise:") + AlarmName(event.alarm);
    case TrendEventKind::AlarmCleared:
        return QStringLiteral("clear:") + AlarmName(event.alarm);
    }
    return {};
}

QString EventTitle(const TrendEvent& event) {
    switch (event.kind) {
    case TrendEventKind::Desaturation3:
        return QStringLiteral("3% desaturation");
    case TrendEventKind::Desaturation4:
        return QStringLiteral("4% desaturation");
    case TrendEventKind::AlarmRaised:
        return AlarmTitle(event.alarm) + QStringLiteral(" alarm");
    case TrendEventKind::AlarmCleared:
        return AlarmTitle(event.alarm) + QStringLiteral(" cleared");
    }
    return {};
}

TrendEvent DesaturationEvent(const Desaturation& desaturation) {
    TrendEvent event;
    // The start lies before the moment the desaturation is reported, so the event list is not
    // strictly sorted by this time.
    event.seconds = desaturation.start;
    event.kind =
        desaturation.depth == 3 ? TrendEventKind::Desaturation3 : TrendEventKind::Desaturation4;
    event.value = desaturation.nadir;
    // Texts stay within the 40 characters the signal file's annotations keep.
    event.text = QStringLiteral("%1% desat: %2% to %3% for %4 s")
                     .arg(desaturation.depth)
                     .arg(desaturation.baseline, 0, 'f', 1)
                     .arg(desaturation.nadir)
                     .arg(desaturation.duration, 0, 'f', 0);
    return event;
}

TrendEvent AlarmEvent(double seconds, const AlarmChange& change, const AlarmSettings& settings) {
    TrendEvent event;
    event.seconds = seconds;
    event.kind = change.raised ? TrendEventKind::AlarmRaised : TrendEventKind::AlarmCleared;
    event.alarm = change.alarm;
    if (change.reading) {
        event.value = *change.reading;
    }
    const std::optional<LimitText> limit = LimitTextOf(change.alarm, settings);
    // A limit alarm comes here too when ClearAll ends it, as it then has no reading to quote. A
    // raised alert gets its bare title.
    if (!limit || !change.reading) {
        event.text =
            AlarmTitle(change.alarm) + (change.raised ? QString() : QStringLiteral(" cleared"));
    } else if (change.raised) {
        // A reading of 88 with a limit of 90 and a delay of 10 gives the title followed by ": 88%
        // < 90% for 10 s". The unit fills both %3 markers; a "%" put in there is followed by a
        // space, so the later arg calls don't take it for a marker. The seconds are the configured
        // delay, not a measured time.
        event.text = QStringLiteral("%1: %2%3 %4 %5%3 for %6 s")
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
