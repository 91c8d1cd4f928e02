// One recorded connection: frame indices and times, trend rows, and the annotations of status
// changes, link and commands.
#include "record/RecordSession.h"
#include "RecordTestSupport.h"
#include "SignalReader.h"
#include "record/RecordFiles.h"
#include "record/RecordFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {
using namespace std::chrono_literals;
using Clock = RecordSession::Clock;
namespace fs = std::filesystem;

// Times are passed in as offsets from the opening, so three seconds of recording run without
// waiting and the results do not depend on the machine's speed.
TEST(RecordSession, RecordsFramesTrendAndEventsOfTheConnection) {
    TempFolder temp;
    const auto opened = Clock::now();
    std::vector<TrendSecond> trend;
    const auto frame = [&](std::string_view body, Clock::duration at, RecordSession& session) {
        session.Frame(Decoded(body), opened + at);
    };
    {
        RecordSession session(temp.Path(), opened, nullptr,
                              [&](const TrendSecond& second) { trend.push_back(second); });
        session.Command(protocol::DeviceCommand::Averaging4, opened + 10ms);
        frame("1051205K072098015B", 100ms, session);
        frame("1051205K072098015B", 150ms, session);
        frame("1051205A072098015B", 1200ms, session); // finger off
        session.LinkLost(opened + 1900ms);
        session.LinkRestored(opened + 2600ms);
        frame("1051205K072097015B", 2650ms, session);
        session.Close(opened + 3100ms);
    }
    const auto rows = Lines(ReadText(temp.Path() / kFramesFile));
    // The header and four frames. Indices count from 0 over the whole connection, so the frame
    // after the lost link is number 3.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].substr(0, 8), "0,0.100,");
    EXPECT_EQ(rows[4].substr(0, 8), "3,2.650,");
    // Closing at 3.1 s gives the seconds 0 to 3; the last one is only partly covered but still
    // gets its row.
    ASSERT_EQ(trend.size(), 4u);
    EXPECT_EQ(trend[0].spo2, 98u);
    EXPECT_FALSE(trend[1].spo2); // only the finger-off frame
    // 0x41 is the status character 'A' of the finger-off frame. The status is kept even though the
    // second has no reading.
    EXPECT_EQ(trend[1].status, 0x41);
    EXPECT_EQ(trend[2].spo2, 97u);
    EXPECT_EQ(trend[2].status, 0x4B);
    EXPECT_FALSE(trend[3].spo2 || trend[3].status); // no frame in the last second
    EXPECT_EQ(Lines(ReadText(temp.Path() / kTrendFile)).size(), 5u);

    std::vector<std::string> events;
    for (const auto& [onset, text] : ReadSignalAnnotations(temp.Path() / kSignalsFile)) {
        // Beats are marked as annotations too; they are left out so that the list holds just the
        // events under test.
        if (text != "Beat") {
            events.push_back(text);
        }
    }
    // Status changes sit with their frames on the wave, the others at their time.
    std::sort(events.begin(), events.end());
    // Statuses run K, K, A, K, and only a change is noted, so "Searching.." appears twice and
    // "Finger open" once. After sorting, the check covers which events exist and how many, not
    // when they happened.
    EXPECT_EQ(events, (std::vector<std::string>{"Command 2AVG1", "Finger open", "Link lost",
                                                "Link restored", "Searching..", "Searching.."}));
}

// The parent's two missing levels are made on the way. A name already taken gets _2, then _3, so
// an existing recording is never reused.
TEST(RecordFolder, TwoRecordingsOfOneSecondGetFoldersOfTheirOwn) {
    TempFolder temp;
    const fs::path parent = temp.Path() / "made" / "on demand";
    std::string error;
    // As another program would find it: the name taken by a recording of the same second.
    EXPECT_EQ(MakeRecordingFolder(parent, "2026-12-16_07-13-02", error),
              parent / "2026-12-16_07-13-02");
    EXPECT_EQ(MakeRecordingFolder(parent, "2026-12-16_07-13-02", error),
              parent / "2026-12-16_07-13-02_2");
    EXPECT_EQ(MakeRecordingFolder(parent, "2026-12-16_07-13-02", error),
              parent / "2026-12-16_07-13-02_3");

    std::ofstream(temp.Path() / "plain-file") << "x";
    // A plain file as parent cannot hold a folder: the result is empty and the error names the
    // path.
    EXPECT_EQ(MakeRecordingFolder(temp.Path() / "plain-file", "name", error), std::nullopt);
    EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
}

TEST(RecordFolder, TellsWhichPartsOfARecordingAFolderHolds) {
    TempFolder temp;
    EXPECT_TRUE(RecordingPartsIn(temp.Path()).empty());
    std::ofstream(temp.Path() / kCaptureFile) << "";
    std::ofstream(temp.Path() / kSignalsFile) << "";
    // Empty files count, so presence alone decides. The capture was made first but is listed
    // second: the order is that of the function, not of creation.
    EXPECT_EQ(RecordingPartsIn(temp.Path()),
              (std::vector<std::string>{kSignalsFile, kCaptureFile}));
}

TEST(RecordSession, FolderNamesFollowTheLocalTimeOfOpening) {
    const std::string name = SessionFolderName(std::chrono::system_clock::now());
    // The form is that of 2026-12-16_07-13-02, 19 characters, with no colon in the time. The
    // positions checked are the first dash, the underscore between date and time, and the dash
    // after the hour.
    ASSERT_EQ(name.size(), 19u);
    EXPECT_EQ(name[4], '-');
    EXPECT_EQ(name[10], '_');
    EXPECT_EQ(name[13], '-');
}

} // namespace
