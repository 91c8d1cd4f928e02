// The window's recording: on and off, a folder per connection, a fault turns it off.
#include "record/RecordControl.h"
#include "RecordTestSupport.h"
#include "record/RecordFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>

namespace {
namespace fs = std::filesystem;
using Clock = RecordControl::Clock;

// Counts the direct entries, files as well as folders. The iterator throws if the folder does not
// exist, so call this only once something was recorded.
std::size_t FolderCount(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class RecordControlTest : public ::testing::Test {
protected:
    // Each call feeds the same readings frame, stamped with the current time.
    void DecodeOneFrame(RecordControl& control) {
        control.Frame(Decoded("1051205K072098015B"), Clock::now());
    }

    TempFolder temp;
};

// Walks one control through a connection while off, two while on, and a switch off and on within
// the second. Each start of a session must give a new folder, and the earlier ones stay.
TEST_F(RecordControlTest, RecordsEachConnectionIntoAFolderOfItsOwnWhileOn) {
    {
        RecordControl control(nullptr);
        control.SetFolder(temp.Path() / "orteva-dazi");
        control.ConnectionOpened(Clock::now());
        DecodeOneFrame(control);
        control.ConnectionClosed(Clock::now());
        EXPECT_FALSE(fs::exists(temp.Path() / "orteva-dazi")) << "recorded while off";

        // The second argument says whether a connection is open. With false, no session starts
        // until ConnectionOpened; with true, as further down, one starts at once.
        control.SetEnabled(true, false, Clock::now());
        EXPECT_FALSE(control.SessionFolder());
        control.ConnectionOpened(Clock::now());
        ASSERT_TRUE(control.SessionFolder());
        // Copied, because SessionFolder() is empty again after the connection closes and the path
        // is compared later.
        const fs::path first = *control.SessionFolder();
        DecodeOneFrame(control);
        control.ConnectionClosed(Clock::now());
        EXPECT_FALSE(control.SessionFolder());

        control.ConnectionOpened(Clock::now());
        ASSERT_TRUE(control.SessionFolder());
        // The two sessions may well open within the same second, so the time alone cannot be
        // relied on to tell their folders apart.
        EXPECT_NE(*control.SessionFolder(), first);
        // Off while connected ends the session; on again starts another at once.
        control.SetEnabled(false, true, Clock::now());
        EXPECT_FALSE(control.SessionFolder());
        control.SetEnabled(true, true, Clock::now());
        EXPECT_TRUE(control.SessionFolder());
        EXPECT_EQ(first.parent_path(), temp.Path() / "orteva-dazi");
    }
    const fs::path folder = temp.Path() / "orteva-dazi";
    // Three sessions: the first connection, the second, and the one begun by switching on again.
    // The control is gone by now, so its last session has ended too.
    EXPECT_EQ(FolderCount(folder), 3u);
    for (const auto& session : fs::directory_iterator(folder)) {
        EXPECT_TRUE(fs::exists(session.path() / kSignalsFile)) << session.path();
    }
}

TEST_F(RecordControlTest, AFaultIsToldOnTheEventThreadAndTurnsRecordingOff) {
    // A regular file stands where the parent folder should be, so no session folder can be made
    // below it, whatever rights the test runs with.
    std::ofstream(temp.Path() / "plain-file") << "x";
    std::vector<RecordFault> faults;
    const auto eventThread = std::this_thread::get_id();
    RecordControl control([&](const RecordFault& fault) {
        EXPECT_EQ(std::this_thread::get_id(), eventThread);
        faults.push_back(fault);
    });
    control.SetFolder(temp.Path() / "plain-file");
    // Switching on with a connection open tries to start a session right away, and that attempt is
    // what fails.
    control.SetEnabled(true, true, Clock::now());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (faults.empty() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].file.find("plain-file"), std::string::npos);
    // Nothing here called SetEnabled(false); the control switched itself off because of the fault.
    EXPECT_FALSE(control.Enabled());
    EXPECT_FALSE(control.SessionFolder());
}

} // namespace
