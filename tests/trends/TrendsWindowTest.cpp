// The Trends window on the offscreen platform, fed by the trends core.
#include "trends/ui/TrendsWindow.h"
#include "TrendSeries.h"
#include "tools/sim/Scenario.h"
#include "trends/TrendCore.h"
#include "trends/ui/TrendChart.h"

#include <QChart>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The simulator's desat course, one reading a second, as the monitor would pass it on.
TrendSecond DesatSecond(int second) {
    const sim::Vitals vitals = sim::VitalsAt(sim::Condition::Desat, second, {98, 72});
    TrendSecond readings;
    readings.second = static_cast<std::uint32_t>(second);
    readings.spo2 = static_cast<int>(vitals.spo2);
    readings.pulse = static_cast<int>(vitals.pulseRate);
    readings.pi = 52;
    readings.status = kOnStatus;
    return readings;
}

class TrendsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    template <class Widget> Widget* Find(const char* name) {
        auto* widget = window.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QColor BannerColour() { return Find<QLabel>("alarmBanner")->palette().color(QPalette::Window); }
    QValueAxis* TimeAxis(const char* chart) {
        return qobject_cast<QValueAxis*>(
            Find<TrendChart>(chart)->chart()->axes(Qt::Horizontal).value(0));
    }

    TrendCore core;
    TrendsWindow window{core};
};

TEST_F(TrendsWindowTest, DesatScenarioShowsTheAlarmAndListsTheEvents) {
    EXPECT_EQ(window.windowTitle(), "Trends");
    EXPECT_EQ(Find<QLabel>("alarmBanner")->text(), "No alarm");
    EXPECT_EQ(BannerColour(), kQuietBannerColour);

    // Two falls; the second is at its lowest when feeding stops.
    int second = 0;
    for (; second <= 160; ++second) {
        core.Feed(DesatSecond(second));
    }
    EXPECT_EQ(Find<QLabel>("alarmBanner")->text(), "ALARM: SpO2 low");
    EXPECT_EQ(BannerColour(), kAlarmBannerColour);
    if (const QByteArray shot = qgetenv("ORTEVA_TRENDS_SCREENSHOT"); !shot.isEmpty()) {
        QTest::qWait(200); // the charts lay their labels out on the event loop
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(shot)));
    }

    auto* events = Find<QTableWidget>("events");
    ASSERT_EQ(events->rowCount(), static_cast<int>(core.Events().size()));
    // In time order, in words: the desaturations, known only when they ended, at their start.
    const auto column = [&](int index) {
        QStringList texts;
        for (int row = 0; row < events->rowCount(); ++row) {
            texts << events->item(row, index)->text();
        }
        return texts;
    };
    EXPECT_EQ(column(0), (QStringList{"0:45", "0:48", "1:06", "1:19", "2:36"}));
    EXPECT_EQ(column(1), (QStringList{"3% desaturation", "4% desaturation", "SpO2 low alarm",
                                      "SpO2 low cleared", "SpO2 low alarm"}));
    EXPECT_EQ(core.Events()[0].kind, TrendEventKind::AlarmRaised);
    EXPECT_EQ(events->item(2, 3)->text(), core.Events()[0].text);
    EXPECT_EQ(Find<QLabel>("odi")->text(), "22.4 / 22.4 an hour"); // 1 in 161 s

    for (; second <= 200; ++second) {
        core.Feed(DesatSecond(second));
    }
    EXPECT_EQ(Find<QLabel>("alarmBanner")->text(), "No alarm");
    EXPECT_EQ(BannerColour(), kQuietBannerColour);
    EXPECT_EQ(events->rowCount(), 8);
    const QStringList times = column(0);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << times.join(' ').toStdString();

    core.Restart();
    EXPECT_EQ(events->rowCount(), 0);
    EXPECT_EQ(Find<QLabel>("validTime")->text(), "0:00");
}

TEST_F(TrendsWindowTest, EditedLimitsReachTheTrendsAndCanBeSaved) {
    QSignalSpy saved(&window, &TrendsWindow::SaveLimitsRequested);
    QSignalSpy muted(&window, &TrendsWindow::AlarmSoundMuted);
    Find<QSpinBox>("spo2Low")->setValue(95);
    Find<QSpinBox>("pulseHighDelay")->setValue(20);
    EXPECT_EQ(core.Settings().spo2Low, (LimitSetting{95, 10}));
    EXPECT_EQ(core.Settings().pulseHigh, (LimitSetting{120, 20}));

    QTest::mouseClick(Find<QPushButton>("saveLimits"), Qt::LeftButton);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).value<AlarmSettings>(), core.Settings());

    Find<QCheckBox>("muteAlarmSound")->click();
    ASSERT_EQ(muted.count(), 1);
    EXPECT_TRUE(muted.at(0).at(0).toBool());

    // Settings set elsewhere show in the window.
    AlarmSettings loaded;
    loaded.pulseLow = {45, 5};
    core.SetSettings(loaded);
    EXPECT_EQ(Find<QSpinBox>("pulseLow")->value(), 45);
    EXPECT_EQ(Find<QSpinBox>("spo2Low")->value(), 90);

    // Pulse limits cannot be made to cross, from either box.
    Find<QSpinBox>("pulseLow")->setValue(150);
    EXPECT_EQ(core.Settings().pulseLow.limit, 119);
    Find<QSpinBox>("pulseHigh")->setValue(60);
    EXPECT_EQ(core.Settings().pulseHigh.limit, 120);
    EXPECT_FALSE(core.Settings().PulseLimitsCross());
}

TEST_F(TrendsWindowTest, SpansAndGapsInTheCharts) {
    // Half an hour gone by before the window is shown, as when it is opened late.
    window.hide();
    const TrendSeries series = TrendSeries().Hold(900, 97).Gap(30).Hold(870, 96);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    window.show();
    const struct {
        TrendSpan span;
        double fromMinutes;
    } table[] = {
        {TrendSpan::LastTenMinutes, 1799.0 / 60 - 10},
        {TrendSpan::LastHour, 0.0},
        {TrendSpan::WholeConnection, 0.0},
    };
    for (const auto& [span, fromMinutes] : table) {
        window.SetSpan(span);
        EXPECT_NEAR(TimeAxis("spo2Chart")->min(), fromMinutes, 1e-9);
        EXPECT_NEAR(TimeAxis("pulseChart")->max(), 1799.0 / 60, 1e-9);
    }
    // One dashed limit line and the readings on each side of the gap.
    EXPECT_EQ(Find<TrendChart>("spo2Chart")->chart()->series().size(), 3);
    EXPECT_EQ(Find<TrendChart>("pulseChart")->chart()->series().size(), 4);
}

TEST_F(TrendsWindowTest, TheTimeAxesTickOnWholeMinutes) {
    // From the first seconds of a connection to a long one, the whole connection shown.
    window.SetSpan(TrendSpan::WholeConnection);
    for (const int seconds : {20, 100, 437, 1799, 4 * 3600 + 77, 30 * 3600 + 5}) {
        SCOPED_TRACE(seconds);
        // The axes follow the last second fed; the seconds between do not matter here.
        core.Feed(DesatSecond(seconds));
        for (const char* chart : {"spo2Chart", "pulseChart"}) {
            QValueAxis* time = TimeAxis(chart);
            ASSERT_EQ(time->tickType(), QValueAxis::TicksDynamic);
            EXPECT_EQ(time->tickAnchor(), 0.0);
            EXPECT_GE(time->tickInterval(), 1.0);
            EXPECT_EQ(time->tickInterval(), std::round(time->tickInterval()));
            EXPECT_EQ(time->labelFormat(), "%.0f");
            const double ticks = (time->max() - time->min()) / time->tickInterval();
            EXPECT_GE(ticks, 1.0);
            EXPECT_LE(ticks, 10.0);
        }
    }
}

} // namespace
