#pragma once

#include "trends/AlarmSettings.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class TrendChart;
class TrendCore;

// Medium-priority alarms show in yellow; the banner is plain grey while no alarm stands.
inline const QColor kAlarmBannerColour(0xFF, 0xC0, 0x00);
inline const QColor kQuietBannerColour(0xE0, 0xE0, 0xE0);

// The spans of time the charts can show.
enum class TrendSpan { LastTenMinutes, LastHour, WholeConnection };

// The "Trends" window: the SpO2 and pulse charts, the statistics, the events, the alarm limits
// and the active alarm of one connection's trends. Edited limits go to the trends at once;
// saving them and the alarm sound's mute are left to whoever opened the window.
class TrendsWindow : public QWidget {
    Q_OBJECT

public:
    explicit TrendsWindow(TrendCore& core, QWidget* parent = nullptr);

    void SetSpan(TrendSpan span);

signals:
    void AlarmSoundMuted(bool muted);
    void SaveLimitsRequested(const AlarmSettings& settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void RefreshAlarm();
    void RefreshStatistics();
    void RefreshEvents();
    void RefreshCharts();
    void RefreshLimits();
    void ApplyLimits();
    void BoundPulseLimits();
    QWidget* BuildStatistics();
    QWidget* BuildLimits();

    TrendCore& m_core;
    QLabel* m_alarm = nullptr;
    QComboBox* m_span = nullptr;
    TrendChart* m_spo2Chart = nullptr;
    TrendChart* m_pulseChart = nullptr;
    QLabel* m_validTime = nullptr;
    QLabel* m_spo2 = nullptr;
    QLabel* m_pulse = nullptr;
    QLabel* m_below90 = nullptr;
    QLabel* m_odi = nullptr;
    QTableWidget* m_events = nullptr;
    QSpinBox* m_spo2Low = nullptr;
    QSpinBox* m_spo2LowDelay = nullptr;
    QSpinBox* m_pulseLow = nullptr;
    QSpinBox* m_pulseLowDelay = nullptr;
    QSpinBox* m_pulseHigh = nullptr;
    QSpinBox* m_pulseHighDelay = nullptr;
    QCheckBox* m_mute = nullptr;
    // The times of the events listed, in the list's order: the time order.
    std::vector<double> m_eventTimes;
};
