/*
 * Moves the alarm limits and delays between the settings file and AlarmSettings. One table, built
 * anew for each call, pairs each key with its allowed range and a reference to the value it stands
 * for, so reading and writing cannot disagree about the keys. Reading checks each value alone
 * first and the two pulse limits against each other afterwards.
 */
#include "settings/AlarmsGroup.h"

#include "settings/EchoedText.h"

#include <QSettings>

#include <array>

namespace {
constexpr char kGroup[] = "alarms";

// The reference points into the settings passed to FieldsOf, which must outlive the table.
struct Field {
    const char* key;
    int lowest;
    int highest;
    int& value;
};

std::array<Field, 6> FieldsOf(AlarmSettings& settings) {
    return {{
        {"spo2_low", kSpo2LimitLowest, kSpo2LimitHighest, settings.spo2Low.limit},
        {"spo2_low_delay", 0, kAlarmDelayHighest, settings.spo2Low.delaySeconds},
        {"pulse_low", kPulseLimitLowest, kPulseLimitHighest, settings.pulseLow.limit},
        {"pulse_low_delay", 0, kAlarmDelayHighest, settings.pulseLow.delaySeconds},
        {"pulse_high", kPulseLimitLowest, kPulseLimitHighest, settings.pulseHigh.limit},
        {"pulse_high_delay", 0, kAlarmDelayHighest, settings.pulseHigh.delaySeconds},
    }};
}
} // namespace

QStringList ReadAlarms(QSettings& file, AlarmSettings& alarms) {
    QStringList problems;
    // Kept so that the pulse limits can be put back if the new pair does not fit together.
    const AlarmSettings before = alarms;
    file.beginGroup(kGroup);
    for (const Field& field : FieldsOf(alarms)) {
        if (!file.contains(field.key)) {
            continue;
        }
        const QString text = file.value(field.key).toString();
        bool ok = false;
        // The whole text must be a number: " 90 " is taken, "90.5" and "90%" are not.
        const int value = text.trimmed().toInt(&ok);
        if (ok && value >= field.lowest && value <= field.highest) {
            // The row is const, but its reference still writes through to the caller's settings.
            field.value = value;
        } else {
            problems << QStringLiteral("[%1] %2=%3 ignored: not a whole number from %4 to %5")
                            .arg(kGroup, field.key, Echoed(text))
                            .arg(field.lowest)
                            .arg(field.highest);
        }
    }
    file.endGroup();
    // Checked only after the loop, because a file may move both limits and the first one alone
    // could cross the old second one.
    if (alarms.PulseLimitsCross()) {
        problems << QStringLiteral(
                        "[%1] pulse_low=%2 and pulse_high=%3 ignored: the low limit must "
                        "be below the high one")
                        .arg(kGroup)
                        .arg(alarms.pulseLow.limit)
                        .arg(alarms.pulseHigh.limit);
        // Both limits go back, even if the file gave only one of them; delays read in the same
        // pass are kept.
        alarms.pulseLow.limit = before.pulseLow.limit;
        alarms.pulseHigh.limit = before.pulseHigh.limit;
    }
    return problems;
}

void WriteAlarms(QSettings& file, const AlarmSettings& alarms) {
    // FieldsOf needs a non-const object for its references, so the table is built over a copy and
    // the caller's settings stay untouched.
    AlarmSettings copy = alarms;
    file.beginGroup(kGroup);
    for (const Field& field : FieldsOf(copy)) {
        file.setValue(field.key, field.value);
    }
    file.endGroup();
}
