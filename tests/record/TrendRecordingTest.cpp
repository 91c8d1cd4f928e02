// The trends of a connection beside its recording: the feed closes every second, framed or
// silent, and a recording keeps the same events the trends list, and their statistics.
#include "RecordTestSupport.h"
#include "SignalReader.h"
#include "comm/ConnectionFanOut.h"
#include "record/RecordControl.h"
#include "record/RecordFiles.h"
#include "record/TrendFeed.h"
#include "trends/TrendExport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <memory>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = TrendFeed::Clock;

// SpO2 98, pulse 72, sensor and finger on.
constexpr std::string_view kReadingsFrame = "1051205K072098015B";

class TrendRecordingTest : public ::testing::Test {
protected:
    // To an observer, or to the fan-out the window tells its observers through.
    template <class Receiver> void Frame(Receiver& receiver, Clock::time_point arrival) {
        receiver.Frame(Decoded(kReadingsFrame), arrival);
    }

    static QStringList Kinds(const std::vector<TrendEvent>& events) {
        QStringList kinds;
        for (const TrendEvent& event : events) {
            kinds << QStringLiteral("%1@%2").arg(EventKindText(event)).arg(event.seconds);
        }
        return kinds;
    }

    TempFolder temp;
};

TEST_F(TrendRecordingTest, FeedHandsOverEverySecondAndMarksTheSilentLinkLost) {
    TrendCore core;
    TrendFeed feed(core);
    std::vector<Clock::time_point> openings;
    feed.SetEventHandler(&openings, [&](const TrendEvent&, Clock::time_point opened) {
        openings.push_back(opened);
    });
    const auto t0 = Clock::now();
    feed.ConnectionOpened(t0);
    Frame(feed, t0 + 100ms);
    Frame(feed, t0 + 1100ms);
    // The link goes silent; the seconds that went by are handed over all the same, and those
    // after the watchdog's verdict as lost.
    feed.Advance(t0 + 3600ms);
    ASSERT_EQ(core.History().size(), 3u);
    EXPECT_EQ(core.History()[1].spo2, 98);
    EXPECT_EQ(core.History()[1].pulse, 72);
    EXPECT_EQ(core.History()[1].pi, 15);
    EXPECT_FALSE(core.History()[2].spo2 || core.History()[2].linkLost);
    feed.LinkLost(t0 + 3800ms);
    feed.Advance(t0 + 5000ms);
    ASSERT_EQ(core.History().size(), 4u);
    EXPECT_TRUE(core.History()[3].linkLost);
    EXPECT_EQ(core.ActiveAlarms(), std::vector<Alarm>{Alarm::LinkLost});
    // The first frame back closes the silent second before it, still lost; then it is cleared.
    Frame(feed, t0 + 5200ms);
    feed.ConnectionClosed(t0 + 6500ms);
    ASSERT_EQ(core.History().size(), 7u);
    EXPECT_TRUE(core.History()[4].linkLost);
    EXPECT_FALSE(core.History()[5].linkLost);
    EXPECT_EQ(core.History()[5].spo2, 98);
    EXPECT_EQ(Kinds(core.Events()), (QStringList{"raise:link-lost@3", "clear:link-lost@5"}));
    EXPECT_EQ(openings, (std::vector<Clock::time_point>{t0, t0}));

    // A new connection starts over; seconds before OPEN or after CLOSE are nobody's.
    feed.Advance(t0 + 20s);
    Frame(feed, t0 + 21s);
    EXPECT_EQ(core.History().size(), 7u);
    feed.ConnectionOpened(t0 + 30s);
    EXPECT_TRUE(core.History().empty() && core.Events().empty());
    Frame(feed, t0 + 30s + 100ms);
    feed.Advance(t0 + 31s);
    EXPECT_TRUE(core.History().empty()) << "handed over before its late frames could come";
    feed.Advance(t0 + 31s + 600ms);
    EXPECT_EQ(core.History().size(), 1u);
}

TEST_F(TrendRecordingTest, ARecordingKeepsTheEventsAndStatisticsOfItsTrends) {
    AlarmSettings limits;
    limits.pulseHigh = {60, 0}; // the frames' pulse of 72 raises it at once
    TrendCore core(limits);
    TrendFeed feed(core);
    RecordControl control(nullptr);
    control.SetFolder(temp.Path());
    control.FollowTrends(feed);
    // As in the window: the trends first, so the events of the end reach the recording.
    ConnectionFanOut window;
    window.Add(&feed);
    window.Add(&control);

    control.SetEnabled(true, false, Clock::now());
    const auto t0 = Clock::now();
    window.Opened(t0);
    const fs::path first = *control.SessionFolder();
    for (const auto at : {100ms, 1100ms, 2100ms}) {
        Frame(window, t0 + at);
    }
    window.Closed(t0 + 2500ms);
    const std::vector<TrendEvent> shown = core.Events();
    EXPECT_EQ(Kinds(shown), (QStringList{"raise:pulse-high@0", "clear:pulse-high@3"}));
    const TrendStatistics statistics = core.Statistics();

    // A recording begun two seconds after OPEN counts from its own start and keeps what the
    // trends give from then on.
    control.SetEnabled(false, false, Clock::now());
    const auto t1 = t0 + 10s;
    window.Opened(t1);
    Frame(window, t1 + 100ms);
    Frame(window, t1 + 1100ms);
    control.SetEnabled(true, true, t1 + 2s);
    const fs::path second = *control.SessionFolder();
    for (const auto at : {2100ms, 3100ms, 4100ms}) {
        Frame(window, t1 + at);
    }
    window.Closed(t1 + 4500ms);
    control.SetEnabled(false, false, Clock::now());
    while (!fs::exists(second / kSummaryFile) || !fs::exists(first / kSummaryFile)) {
        std::this_thread::sleep_for(10ms);
    }

    std::vector<std::string> rows{EventsCsvHeader().toStdString()};
    for (const TrendEvent& event : shown) {
        rows.push_back(EventCsvRow(event).toStdString());
    }
    EXPECT_EQ(Lines(ReadText(first / kEventsFile)), rows);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(first / kSummaryFile))),
              SummaryJson(statistics));
    std::vector<std::string> annotations;
    for (const auto& [onset, text] : ReadSignalAnnotations(first / kSignalsFile)) {
        if (text.starts_with("Pulse high")) {
            annotations.push_back(std::to_string(static_cast<int>(onset)) + " " + text);
        }
    }
    EXPECT_EQ(annotations, (std::vector<std::string>{"0 " + shown[0].text.toStdString(),
                                                     "3 " + shown[1].text.toStdString()}));

    EXPECT_EQ(Lines(ReadText(second / kEventsFile)),
              (std::vector<std::string>{rows[0], "3.0,clear:pulse-high,,Pulse high cleared"}));
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(second / kSummaryFile)))
                  .object()["valid_seconds"]
                  .toInt(),
              5);
}

} // namespace
