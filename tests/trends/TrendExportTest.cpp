// summary.json and the rows of events.csv.
#include "trends/TrendExport.h"
#include "TrendSeries.h"
#include "trends/DesaturationDetector.h"
#include "trends/LimitAlarms.h"
#include "trends/TrendCore.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Runs a series small enough to work out by hand through TrendCore and checks the resulting
// summary, then checks the summary of statistics that have seen no reading.
TEST(TrendExport, SummaryHoldsTheStatisticsRoundedAndNullWhereUnknown) {
    TrendCore core;
    // The readings sum to 60 * 97 + 20 * 89 + 40 * 99 = 11560 over 120 seconds. The middle piece
    // is the single dip: it alone lies below 90, and it alone moves the pulse from the default 70
    // to 95.
    const TrendSeries series = TrendSeries().Hold(60, 97).Hold(20, 89, 95).Hold(40, 99);
    for (const TrendSecond& second : series.seconds) {
        core.Feed(second);
    }
    const QJsonObject summary = SummaryJson(core.Statistics()).object();
    EXPECT_EQ(summary["valid_seconds"].toInt(), 120);
    EXPECT_EQ(summary["spo2_min"].toInt(), 89);
    EXPECT_DOUBLE_EQ(summary["spo2_mean"].toDouble(), 96.3); // 11560 / 120 = 96.33
    EXPECT_EQ(summary["pulse_min"].toInt(), 70);
    EXPECT_EQ(summary["pulse_max"].toInt(), 95);
    EXPECT_EQ(summary["seconds_below_90"].toInt(), 20);
    // 20 / 120 = 0.16666..., kept to four decimals, while the mean above is kept to one.
    EXPECT_DOUBLE_EQ(summary["share_below_90"].toDouble(), 0.1667);
    EXPECT_EQ(summary["desaturations_3"].toInt(), 1);
    EXPECT_EQ(summary["desaturations_4"].toInt(), 1);
    // The index is events per hour of valid time: 1 event in 120 seconds gives 3600 / 120 = 30.
    // The one dip from 97 to 89 is deep enough to count at both depths, so both indices agree.
    EXPECT_DOUBLE_EQ(summary["odi_3"].toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(summary["odi_4"].toDouble(), 30.0);

    const QJsonObject empty = SummaryJson(TrendStatistics{}).object();
    EXPECT_EQ(empty["valid_seconds"].toInt(), 0);
    // Each key must be present with an explicit null. A missing key would yield an undefined
    // value, for which isNull() is false.
    for (const char* key :
         {"spo2_min", "spo2_mean", "pulse_min", "pulse_max", "share_below_90", "odi_3", "odi_4"}) {
        EXPECT_TRUE(empty[key].isNull()) << key;
    }
}

TEST(TrendExport, CsvRowsQuoteOnlyWhatNeedsIt) {
    EXPECT_EQ(EventsCsvHeader(), "time,kind,value,text");
    // A comma, a quote or a line break in the text forces surrounding quotes, and a quote inside
    // is also doubled; plain text gets none. The LinkLost event has no value, so its field stays
    // empty between two commas and the columns keep their places.
    const struct {
        TrendEvent event;
        const char* row;
    } table[] = {
        {{81.0, TrendEventKind::AlarmRaised, Alarm::Spo2Low, 88,
          "SpO2 low: 88%, below 90% for 10 s"},
         "81.0,raise:spo2-low,88,\"SpO2 low: 88%, below 90% for 10 s\""},
        {{12.5, TrendEventKind::AlarmRaised, Alarm::LinkLost, std::nullopt, "Link lost"},
         "12.5,raise:link-lost,,Link lost"},
        {{3.0, TrendEventKind::Desaturation3, {}, 91, "a \"quoted\" word"},
         "3.0,desat3,91,\"a \"\"quoted\"\" word\""},
        {{4.0, TrendEventKind::Desaturation4, {}, 90, "two\nlines"},
         "4.0,desat4,90,\"two\nlines\""},
    };
    for (const auto& [event, row] : table) {
        EXPECT_EQ(EventCsvRow(event).toStdString(), row);
    }
}

// The kind column keeps its names for every kind and alarm.
TEST(TrendExport, EventKindsKeepTheirNames) {
    // The desaturation rows carry an alarm too, and the expected names show that it is ignored for
    // those kinds. For the other kinds the name is raise or clear, a colon, then the alarm.
    const struct {
        TrendEventKind kind;
        Alarm alarm;
        const char* text;
    } table[] = {
        {TrendEventKind::Desaturation3, Alarm::Spo2Low, "desat3"},
        {TrendEventKind::Desaturation4, Alarm::Spo2Low, "desat4"},
        {TrendEventKind::AlarmRaised, Alarm::Spo2Low, "raise:spo2-low"},
        {TrendEventKind::AlarmCleared, Alarm::Spo2Low, "clear:spo2-low"},
        {TrendEventKind::AlarmRaised, Alarm::PulseLow, "raise:pulse-low"},
        {TrendEventKind::AlarmCleared, Alarm::PulseLow, "clear:pulse-low"},
        {TrendEventKind::AlarmRaised, Alarm::PulseHigh, "raise:pulse-high"},
        {TrendEventKind::AlarmCleared, Alarm::PulseHigh, "clear:pulse-high"},
        {TrendEventKind::AlarmRaised, Alarm::LinkLost, "raise:link-lost"},
        {TrendEventKind::AlarmCleared, Alarm::LinkLost, "clear:link-lost"},
        {TrendEventKind::AlarmRaised, Alarm::SensorOff, "raise:sensor-off"},
        {TrendEventKind::AlarmCleared, Alarm::SensorOff, "clear:sensor-off"},
        {TrendEventKind::AlarmRaised, Alarm::FingerOff, "raise:finger-off"},
        {TrendEventKind::AlarmCleared, Alarm::FingerOff, "clear:finger-off"},
    };
    for (const auto& [kind, alarm, text] : table) {
        // The remaining fields keep their defaults, so the expected name rests on kind and alarm
        // alone.
        TrendEvent event;
        event.kind = kind;
        event.alarm = alarm;
        EXPECT_EQ(EventKindText(event).toStdString(), text);
    }
}

// The signal file keeps 40 characters of an annotation; the longest texts still fit whole.
TEST(TrendExport, EventTextsFitTheSignalFilesAnnotations) {
    AlarmSettings widest;
    // Alarm texts quote the limit and the delay, as in "below 90% for 10 s", so the highest
    // settings give them the most digits.
    widest.pulseHigh = {kPulseLimitHighest, kAlarmDelayHighest};
    const std::vector<TrendEvent> longest{
        DesaturationEvent({4, 0.0, 99999.0, 100.0, 100}),
        AlarmEvent(0.0, {Alarm::PulseHigh, true, 999}, widest),
        AlarmEvent(0.0, {Alarm::PulseHigh, false, 999}, widest),
        AlarmEvent(0.0, {Alarm::SensorOff, false, std::nullopt}, widest),
    };
    for (const TrendEvent& event : longest) {
        // The size counts UTF-8 bytes, which is at least as strict as counting characters, since
        // one outside ASCII takes two or more.
        EXPECT_LE(event.text.toUtf8().size(), 40) << event.text.toStdString();
    }
}

} // namespace
