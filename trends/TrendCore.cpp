/*
 * Passes each second through the baseline, the two desaturation detectors, the statistics and the
 * alarms, and turns what they report into events. Each call collects its own events, appends them
 * to the full list and returns them. Updated is emitted last, so that a slot called directly sees
 * the finished state.
 */
#include "trends/TrendCore.h"

TrendCore::TrendCore(const AlarmSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_alarms(settings) {}

std::vector<TrendEvent> TrendCore::Feed(const TrendSecond& second) {
    std::vector<TrendEvent> events;
    // The baseline is taken before this second's reading is added, so a fall doesn't lower the
    // level it is measured against. Both detectors get the same value.
    const std::optional<double> baseline = m_baseline.At(second.second);
    Record(m_desaturation3.Add(second.second, second.spo2, baseline), events);
    Record(m_desaturation4.Add(second.second, second.spo2, baseline), events);
    if (second.spo2) {
        m_baseline.Add(second.second, *second.spo2);
    }
    m_statistics.Add(second);
    for (const AlarmChange& change : m_alarms.Add(second)) {
        events.push_back(AlarmEvent(second.second, change, m_settings));
    }
    m_history.push_back(second);
    m_events.insert(m_events.end(), events.begin(), events.end());
    emit Updated();
    return events;
}

std::vector<TrendEvent> TrendCore::Finish(double seconds) {
    std::vector<TrendEvent> events;
    Record(m_desaturation3.Finish(seconds), events);
    Record(m_desaturation4.Finish(seconds), events);
    for (const AlarmChange& change : m_alarms.ClearAll()) {
        events.push_back(AlarmEvent(seconds, change, m_settings));
    }
    m_events.insert(m_events.end(), events.begin(), events.end());
    emit Updated();
    return events;
}

void TrendCore::Restart() {
    m_baseline = {};
    m_desaturation3 = DesaturationDetector(3);
    m_desaturation4 = DesaturationDetector(4);
    // Built anew and not cleared through ClearAll, so alarms still standing vanish without an
    // event; Finish is the call that reports them.
    m_alarms = LimitAlarms(m_settings);
    m_statistics = {};
    m_history.clear();
    m_events.clear();
    emit Updated();
}

// Counts the desaturation and lists it in one place, so the statistics and the events agree.
void TrendCore::Record(std::optional<Desaturation> desaturation, std::vector<TrendEvent>& events) {
    if (!desaturation) {
        return;
    }
    (desaturation->depth == 3 ? m_statistics.desaturations3 : m_statistics.desaturations4) += 1;
    events.push_back(DesaturationEvent(*desaturation));
}

void TrendCore::SetSettings(const AlarmSettings& settings) {
    m_settings = settings;
    // The alarms hold their own copy of the settings. Both must change together, as AlarmEvent
    // writes the limits of m_settings into the text of an alarm raised by the other copy.
    m_alarms.SetSettings(settings);
    emit Updated();
}

std::vector<Alarm> TrendCore::ActiveAlarms() const {
    std::vector<Alarm> active;
    for (const Alarm alarm : kAlarms) {
        if (m_alarms.Active(alarm)) {
            active.push_back(alarm);
        }
    }
    return active;
}
