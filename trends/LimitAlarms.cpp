/*
 * Turns each second into a list of alarm changes. StepLimit times the readings against their
 * limits, while the link and status flags are tested directly; both ways end in Set, which stores
 * the new state and reports it only if it differs from the old one. The timers and states carry
 * over between calls, so seconds must be fed in ascending order.
 */
#include "trends/LimitAlarms.h"

#include "protocol/FrameLayout.h"

std::vector<AlarmChange> LimitAlarms::Add(const TrendSecond& second) {
    std::vector<AlarmChange> changes;
    StepLimit(Alarm::Spo2Low, m_settings.spo2Low, false, second.second, second.spo2, changes);
    StepLimit(Alarm::PulseLow, m_settings.pulseLow, false, second.second, second.pulse, changes);
    StepLimit(Alarm::PulseHigh, m_settings.pulseHigh, true, second.second, second.pulse, changes);

    Set(Alarm::LinkLost, second.linkLost, std::nullopt, changes);
    if (!second.linkLost && second.status) {
        const bool sensorOk = (*second.status & protocol::kStatusSensorOk) != 0;
        const bool fingerOk = (*second.status & protocol::kStatusFingerOk) != 0;
        Set(Alarm::SensorOff, !sensorOk, std::nullopt, changes);
        // A sensor that is off clears the finger alert, so the two never stand together.
        Set(Alarm::FingerOff, sensorOk && !fingerOk, std::nullopt, changes);
    }
    return changes;
}

std::vector<AlarmChange> LimitAlarms::ClearAll() {
    std::vector<AlarmChange> changes;
    for (const Alarm alarm : kAlarms) {
        Set(alarm, false, std::nullopt, changes);
    }
    // Set leaves the timers alone, so without this a delay half run would carry on into the next
    // second fed.
    m_beyondSince = {};
    return changes;
}

void LimitAlarms::StepLimit(Alarm alarm, const LimitSetting& setting, bool high, double seconds,
                            std::optional<int> reading, std::vector<AlarmChange>& changes) {
    std::optional<double>& since = m_beyondSince[static_cast<std::size_t>(alarm)];
    if (!reading) {
        since.reset();
        return;
    }
    const bool beyond = high ? *reading > setting.limit : *reading < setting.limit;
    if (!beyond) {
        since.reset();
        Set(alarm, false, reading, changes);
        return;
    }
    if (!since) {
        since = seconds;
    }
    // With a delay of 10, a reading first beyond the limit at second 100 raises the alarm at
    // second 110; a delay of 0 raises it at once.
    if (seconds - *since >= setting.delaySeconds) {
        Set(alarm, true, reading, changes);
    }
}

void LimitAlarms::Set(Alarm alarm, bool active, std::optional<int> reading,
                      std::vector<AlarmChange>& changes) {
    bool& current = m_active[static_cast<std::size_t>(alarm)];
    if (current != active) {
        current = active;
        changes.push_back({alarm, active, reading});
    }
}
