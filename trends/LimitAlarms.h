#pragma once

#include "trends/Alarm.h"
#include "trends/AlarmSettings.h"
#include "trends/TrendSecond.h"

#include <array>
#include <optional>
#include <vector>

struct AlarmChange {
    Alarm alarm = Alarm::Spo2Low;
    bool raised = false;        // false: cleared
    std::optional<int> reading; // the SpO2 or pulse reading that raised or cleared it
};

// Raises and clears the alarms second by second. A reading alarm is raised once the reading
// has stayed beyond its limit for the delay, and cleared by the first reading back within it;
// a second without that reading restarts the delay and leaves a raised alarm standing. The
// technical alerts follow the link and the status byte at once; while the link is lost the
// status is unknown and the sensor and finger alerts stay as they were.
class LimitAlarms {
public:
    explicit LimitAlarms(const AlarmSettings& settings) : m_settings(settings) {}

    void SetSettings(const AlarmSettings& settings) { m_settings = settings; }
    std::vector<AlarmChange> Add(const TrendSecond& second);
    // Clears every standing alarm, as the end of the connection does.
    std::vector<AlarmChange> ClearAll();
    bool Active(Alarm alarm) const { return m_active[static_cast<std::size_t>(alarm)]; }

private:
    void StepLimit(Alarm alarm, const LimitSetting& setting, bool high, double seconds,
                   std::optional<int> reading, std::vector<AlarmChange>& changes);
    void Set(Alarm alarm, bool active, std::optional<int> reading,
             std::vector<AlarmChange>& changes);

    AlarmSettings m_settings;
    std::array<bool, kAlarms.size()> m_active{};
    // When each reading alarm's reading went beyond its limit, while it stays there.
    std::array<std::optional<double>, kAlarms.size()> m_beyondSince{};
};
