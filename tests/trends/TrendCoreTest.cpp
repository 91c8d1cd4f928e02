// The trends core against series of readings: events, alarms and statistics.
#include "trends/TrendCore.h"
#include "TrendSeries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One event as the test compares it; the wording of the text is left to the separate tests below.
struct Expected {
    // For a desaturation this is the second the fall began; for an alarm it is the second it was
    // raised, after its delay, or cleared.
    double seconds;
    const char* kind;
    // The lowest SpO2 of a desaturation, or the reading at the moment a limit alarm changes.
    // Finger, sensor and link alarms have no reading and expect nullopt.
    std::optional<double> value;
};

// Only the counts and extremes are written out; the share below 90 and the hourly rates are worked
// out from them in the test.
struct ExpectedStatistics {
    int validSeconds;
    int spo2Min;
    double spo2Mean;
    int secondsBelow90;
    int pulseMin;
    int pulseMax;
    int desaturations3;
    int desaturations4;
};

struct Case {
    std::string name;
    TrendSeries series;
    // A desaturation is listed when its fall is over but dated at its start, so times may run
    // backwards: an alarm raised at 70 comes before a desaturation dated 60. On the ramp the
    // 4-point fall comes first, because the recovery leaves its range sooner.
    std::vector<Expected> events; // in the order they became known
    // Without a value the statistics of the case are not checked at all.
    std::optional<ExpectedStatistics> statistics;
    AlarmSettings settings = {};
};

// One reading per second for 120 s, wandering between 95 and 97. The three lowered readings at
// seconds 70 to 72 are far deeper than 4 points but shorter than the 10 s that the other cases
// need for a desaturation.
std::vector<int> Noise() {
    std::vector<int> values;
    for (int i = 0; i < 12; ++i) {
        values.insert(values.end(), {96, 95, 97, 96, 97, 95, 96, 96, 97, 95});
    }
    // a short drop of five points: too short for a desaturation
    values[70] = values[71] = values[72] = 91;
    return values;
}

// Changes only the low SpO2 limit and its delay in seconds; the other alarms keep their defaults.
// A reading must be below the limit, so with a limit of 90 a reading of 90 raises nothing.
AlarmSettings WithSpo2Low(int limit, int delay) {
    AlarmSettings settings;
    settings.spo2Low = {limit, delay};
    return settings;
}

// Seconds count from 0, so after Hold(60, 97) the next reading is second 60. Eleven readings of 88
// fill seconds 60 to 70: the 10 s delay is up at 70 and the 97 at 71 clears the alarm, while ten
// readings end at 69 and raise none. With the finger off at 66 to 70, the delay starts anew at 71
// and the alarm comes at 81. The six seconds before the gap are too short for a desaturation but
// still count as valid and below 90, hence 6 + 12 = 18.
std::vector<Case> Cases() {
    return {
        {"steady",
         TrendSeries().Hold(120, 97),
         {},
         ExpectedStatistics{120, 97, 97.0, 0, 70, 70, 0, 0}},
        {"step of 6 points for 20 s",
         TrendSeries().Hold(60, 97).Hold(20, 91).Hold(40, 97),
         {{60, "desat3", 91}, {60, "desat4", 91}},
         ExpectedStatistics{120, 91, 96.0, 0, 70, 70, 1, 1}},
        {"step of 3 points is no 4 % desaturation",
         TrendSeries().Hold(60, 97).Hold(15, 94).Hold(45, 97),
         {{60, "desat3", 94}},
         std::nullopt},
        {"9 s below 90: too short for a desaturation or an alarm",
         TrendSeries().Hold(60, 97).Hold(9, 88).Hold(40, 97),
         {},
         ExpectedStatistics{109, 88, (100 * 97 + 9 * 88) / 109.0, 9, 70, 70, 0, 0}},
        {"10 s at depth is a desaturation, not yet an alarm",
         TrendSeries().Hold(60, 97).Hold(10, 88).Hold(40, 97),
         {{60, "desat3", 88}, {60, "desat4", 88}},
         std::nullopt},
        {"11 s below the limit raises the alarm at 10 s",
         TrendSeries().Hold(60, 97).Hold(11, 88).Hold(40, 97),
         {{70, "raise:spo2-low", 88},
          {60, "desat3", 88},
          {60, "desat4", 88},
          {71, "clear:spo2-low", 97}},
         std::nullopt},
        {"no baseline in the first half minute",
         TrendSeries().Hold(20, 97).Hold(15, 90).Hold(40, 97),
         {},
         std::nullopt},
        {"noise and a 3 s drop", TrendSeries().Values(Noise()), {}, std::nullopt},
        {"ramp down 13 points and back, pulse rising",
         TrendSeries().Hold(60, 97).Ramp(30, 97, 84, 70, 90).Ramp(20, 84, 97, 90, 70).Hold(40, 97),
         {{87, "raise:spo2-low", 85},
          {99, "clear:spo2-low", 90},
          {71, "desat4", 84},
          {68, "desat3", 84}},
         ExpectedStatistics{150, 84, 94.8333, 22, 70, 90, 1, 1}},
        {"finger off for 5 s within a fall restarts the delay and splits the fall",
         TrendSeries().Hold(60, 97).Hold(6, 88).Gap(5).Hold(12, 88).Hold(40, 97),
         {{66, "raise:finger-off", std::nullopt},
          {71, "clear:finger-off", std::nullopt},
          {81, "raise:spo2-low", 88},
          {71, "desat3", 88},
          {71, "desat4", 88},
          {83, "clear:spo2-low", 97}},
         ExpectedStatistics{118, 88, (100 * 97 + 18 * 88) / 118.0, 18, 70, 70, 1, 1}},
        {"link lost while the finger is off",
         TrendSeries().Hold(50, 97).Gap(5).LinkLost(5).Hold(30, 97),
         {{50, "raise:finger-off", std::nullopt},
          {55, "raise:link-lost", std::nullopt},
          {60, "clear:link-lost", std::nullopt},
          {60, "clear:finger-off", std::nullopt}},
         ExpectedStatistics{80, 97, 97.0, 0, 70, 70, 0, 0}},
        {"sensor off, then finger off",
         TrendSeries().Hold(40, 97).Gap(3, 0).Gap(3).Hold(10, 97),
         {{40, "raise:sensor-off", std::nullopt},
          {43, "clear:sensor-off", std::nullopt},
          {43, "raise:finger-off", std::nullopt},
          {46, "clear:finger-off", std::nullopt}},
         std::nullopt},
        {"bradycardia",
         TrendSeries().Hold(30, 97, 70).Hold(15, 97, 45).Hold(10, 97, 70),
         {{40, "raise:pulse-low", 45}, {45, "clear:pulse-low", 70}},
         ExpectedStatistics{55, 97, 97.0, 0, 45, 70, 0, 0}},
        {"tachycardia, back to the limit itself",
         TrendSeries().Hold(30, 97, 70).Hold(12, 97, 130).Hold(10, 97, 120),
         {{40, "raise:pulse-high", 130}, {42, "clear:pulse-high", 120}},
         std::nullopt},
        {"readings at the limits alarm on nothing",
         TrendSeries().Hold(30, 90, 50).Hold(30, 90, 120),
         {},
         ExpectedStatistics{60, 90, 90.0, 0, 50, 120, 0, 0}},
        {"no delay",
         TrendSeries().Hold(10, 97).Hold(1, 89).Hold(5, 97),
         {{10, "raise:spo2-low", 89}, {11, "clear:spo2-low", 97}},
         std::nullopt,
         WithSpo2Low(90, 0)},
        {"edited limit and delay",
         TrendSeries().Hold(10, 97).Hold(10, 94).Hold(5, 97),
         {{15, "raise:spo2-low", 94}, {20, "clear:spo2-low", 97}},
         std::nullopt,
         WithSpo2Low(95, 5)},
    };
}

TEST(TrendCore, SeriesGiveTheirEventsAlarmsAndStatistics) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new core for each case, so no baseline, alarm or count carries over.
        TrendCore core(c.settings);
        for (const TrendSecond& second : c.series.seconds) {
            core.Feed(second);
        }
        const std::vector<TrendEvent>& events = core.Events();
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test here.
        ASSERT_EQ(events.size(), c.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(events[i].text.toStdString());
            EXPECT_DOUBLE_EQ(events[i].seconds, c.events[i].seconds);
            EXPECT_EQ(EventKindText(events[i]).toStdString(), c.events[i].kind);
            EXPECT_EQ(events[i].value, c.events[i].value);
        }
        // Each series ends with normal readings that last long enough to clear whatever it raised.
        EXPECT_TRUE(core.ActiveAlarms().empty());
        if (!c.statistics) {
            continue;
        }
        const TrendStatistics& stats = core.Statistics();
        const ExpectedStatistics& expected = *c.statistics;
        EXPECT_EQ(stats.validSeconds, expected.validSeconds);
        EXPECT_EQ(stats.spo2Min, expected.spo2Min);
        // The tolerance leaves room for the ramp's mean, which is written with four decimals. A
        // missing mean turns into 0 and fails, since no case expects 0.
        EXPECT_NEAR(stats.Spo2Mean().value_or(0), expected.spo2Mean, 1e-3);
        EXPECT_EQ(stats.secondsBelow90, expected.secondsBelow90);
        // A share cannot be negative, so the fallback of -1 makes a missing value fail even where
        // the expected share is 0.
        EXPECT_NEAR(stats.Below90Share().value_or(-1),
                    static_cast<double>(expected.secondsBelow90) / expected.validSeconds, 1e-9);
        EXPECT_EQ(stats.pulseMin, expected.pulseMin);
        EXPECT_EQ(stats.pulseMax, expected.pulseMax);
        EXPECT_EQ(stats.desaturations3, expected.desaturations3);
        EXPECT_EQ(stats.desaturations4, expected.desaturations4);
        // Desaturations per hour of valid readings, not of elapsed time: one in 120 valid seconds
        // gives 1 * 3600 / 120 = 30.
        EXPECT_NEAR(stats.Odi3().value_or(-1),
                    expected.desaturations3 * 3600.0 / expected.validSeconds, 1e-9);
        EXPECT_NEAR(stats.Odi4().value_or(-1),
                    expected.desaturations4 * 3600.0 / expected.validSeconds, 1e-9);
    }
}

TEST(TrendCore, AlarmStaysRaisedWhileReadingsAreMissingAndIsListedAsActive) {
    TrendCore core;
    // The 12 s at 85 and 130 fill seconds 5 to 16, so both limit alarms are raised at 15. The link
    // is lost from 17, and the missing readings must not clear them.
    const TrendSeries series = TrendSeries().Hold(5, 97).Hold(12, 85, 130).LinkLost(3);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    EXPECT_EQ(core.ActiveAlarms(),
              (std::vector<Alarm>{Alarm::Spo2Low, Alarm::PulseHigh, Alarm::LinkLost}));
}

TEST(TrendCore, FinishCountsAFallStillUnderWayAndClearsTheAlarms) {
    TrendCore core;
    // An SpO2 of 90 is at the limit, not below it, so only the pulse of 130 alarms, at second 70.
    // The drop of 7 points is deep enough for both kinds of desaturation, but no recovery has
    // ended it yet.
    const TrendSeries series = TrendSeries().Hold(60, 97).Hold(15, 90, 130);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    ASSERT_EQ(core.Events().size(), 1u); // the pulse
    const std::vector<TrendEvent> events = core.Finish(series.End());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TrendEventKind::Desaturation3);
    EXPECT_EQ(events[0].text, "3% desat: 97.0% to 90% for 15 s");
    EXPECT_EQ(events[1].kind, TrendEventKind::Desaturation4);
    // Dated at the end of the series, 60 + 15 = 75. No reading caused the clearing, so there is no
    // value and the text names none.
    EXPECT_EQ(events[2], (TrendEvent{75, TrendEventKind::AlarmCleared, Alarm::PulseHigh,
                                     std::nullopt, "Pulse high cleared"}));
    EXPECT_EQ(core.Statistics().desaturations4, 1);
    EXPECT_TRUE(core.ActiveAlarms().empty());
    // The one event from feeding and the three from Finish: the returned events are also added to
    // the core's own list.
    EXPECT_EQ(core.Events().size(), 4u);
}

TEST(TrendCore, RestartForgetsTheConnectionButKeepsTheSettings) {
    TrendCore core(WithSpo2Low(85, 3));
    // With a delay of 3 s the alarm is raised at 63 and the fall is still open at the end, so the
    // restart meets a standing alarm and an unfinished desaturation.
    const TrendSeries series = TrendSeries().Hold(60, 97).Hold(15, 80);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    core.Restart();
    EXPECT_TRUE(core.History().empty());
    EXPECT_TRUE(core.Events().empty());
    EXPECT_TRUE(core.ActiveAlarms().empty());
    EXPECT_EQ(core.Statistics().validSeconds, 0);
    EXPECT_EQ(core.Settings(), WithSpo2Low(85, 3));
    // No baseline is left over from before: a low start is no desaturation.
    const TrendSeries after = TrendSeries().Hold(20, 80);
    for (const TrendSecond& second : after.seconds) {
        core.Feed(second);
    }
    // The new series starts at second 0 and is below 85 at once, so the full 3 s delay must pass
    // again before the alarm. An alarm still standing from before would leave nothing to raise.
    ASSERT_EQ(core.Events().size(), 1u);
    EXPECT_EQ(EventKindText(core.Events()[0]), "raise:spo2-low");
    EXPECT_EQ(core.Events()[0].seconds, 3.0);
}

TEST(TrendCore, NothingValidGivesNoStatistics) {
    TrendCore core;
    const TrendSeries series = TrendSeries().Gap(10).LinkLost(5);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    const TrendStatistics& stats = core.Statistics();
    EXPECT_EQ(stats.validSeconds, 0);
    // These are optionals, so the condition asks whether a value is present, not whether it is
    // zero. With no valid second there is nothing to divide by, and the mean, share and rates stay
    // empty.
    EXPECT_FALSE(stats.spo2Min || stats.Spo2Mean() || stats.Below90Share() || stats.Odi3() ||
                 stats.pulseMax);
    // Seconds without a reading are kept in the history as well: 10 with the finger off and 5
    // without a link.
    EXPECT_EQ(core.History().size(), 15u);
}

TEST(TrendCore, AlarmTextsNameTheReadingTheLimitAndTheDelay) {
    TrendCore core;
    // The pulse of 44 fills seconds 0 to 10, just enough for the default 10 s delay; ten readings
    // would raise nothing. The 60 at second 11 clears the alarm and is the reading named in its
    // text.
    const TrendSeries series = TrendSeries().Hold(11, 97, 44).Hold(1, 97, 60);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    ASSERT_EQ(core.Events().size(), 2u);
    EXPECT_EQ(core.Events()[0].text, "Pulse low: 44/min < 50/min for 10 s");
    EXPECT_EQ(core.Events()[1].text, "Pulse low cleared: 60/min");
}

} // namespace
