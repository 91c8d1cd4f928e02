#pragma once

#include "trends/Alarm.h"
#include "trends/AlarmSettings.h"
#include "trends/DesaturationDetector.h"
#include "trends/LimitAlarms.h"
#include "trends/Spo2Baseline.h"
#include "trends/TrendEvent.h"
#include "trends/TrendSecond.h"
#include "trends/TrendStatistics.h"

#include <QObject>

#include <vector>

// The trends of one connection: fed once a second with that second's readings, it keeps the
// series, the statistics, the desaturations at 3 % and 4 %, the alarms and the list of events.
class TrendCore : public QObject {
    Q_OBJECT

public:
    explicit TrendCore(const AlarmSettings& settings = {}, QObject* parent = nullptr);

    // Returns the events this second gave, in the order they became known.
    std::vector<TrendEvent> Feed(const TrendSecond& second);
    // Ends the connection at `seconds`: a desaturation still under way is counted if it has
    // lasted long enough, and the standing alarms are cleared. Returns their events.
    std::vector<TrendEvent> Finish(double seconds);
    // Starts over for a new connection, keeping the settings.
    void Restart();

    void SetSettings(const AlarmSettings& settings);
    const AlarmSettings& Settings() const { return m_settings; }

    const std::vector<TrendSecond>& History() const { return m_history; }
    const std::vector<TrendEvent>& Events() const { return m_events; }
    const TrendStatistics& Statistics() const { return m_statistics; }
    std::vector<Alarm> ActiveAlarms() const;

signals:
    // After every second fed, Finish, Restart and a change of the settings.
    void Updated();

private:
    void Record(std::optional<Desaturation> desaturation, std::vector<TrendEvent>& events);

    AlarmSettings m_settings;
    Spo2Baseline m_baseline;
    DesaturationDetector m_desaturation3{3};
    DesaturationDetector m_desaturation4{4};
    LimitAlarms m_alarms;
    TrendStatistics m_statistics;
    std::vector<TrendSecond> m_history;
    std::vector<TrendEvent> m_events;
};
