// The window's Record item: Alt+R, a folder per connection with the frames the window decoded,
// the commands it sent and the link it lost, and one box when a recording stops on a fault.
#include "record/ui/RecordMenu.h"
#include "Pty.h"
#include "RecordTestSupport.h"
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"
#include "record/RecordFiles.h"
#include "res/Templates.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the event loop until the condition holds or ten seconds pass. The condition is asked once
// more at the end, so one that came true in the last round still counts.
bool SpinUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// A monitor window whose COM1 is a pseudo-terminal, with message boxes collected in a list. Each
// test makes its own menu, since folder and initial state differ.
class RecordMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window exists, so that no box can open and block the test.
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
        PortResolver ports;
        ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(pty.SlavePath()));
        dlg = std::make_unique<CMonitorDlg>(ports);
        dlg->Create();
    }
    void TearDown() override {
        // The menu was built on a reference to the window, so it has to go first.
        menu.reset();
        dlg->Destroy();
        dlg.reset();
        SetMessageBoxHook({});
    }
    void Click(int id) { dlg->DlgItem<QPushButton>(id)->click(); }
    // A folder that was never made counts as no sessions; without the check the iterator would
    // throw.
    std::vector<fs::path> Sessions(const fs::path& folder) const {
        std::vector<fs::path> sessions;
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                sessions.push_back(entry.path());
            }
        }
        return sessions;
    }

    TempFolder temp;
    Pty pty;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<RecordMenu> menu;
    QStringList boxes;
};

TEST_F(RecordMenuTest, AltRRecordsTheConnectionWithItsFramesAndCommands) {
    const fs::path folder = temp.Path() / "orteva-dazi";
    // The last argument is the initial state: false leaves the item unchecked, true starts with
    // recording on.
    menu = std::make_unique<RecordMenu>(*dlg, folder, false);
    // The shortcut can only fire once the action belongs to the window. The other tests switch
    // recording on through the constructor and skip this.
    dlg->AddMenuItem(menu->Action());
    ASSERT_TRUE(dlg->actions().contains(menu->Action()));
    EXPECT_FALSE(menu->Action()->isChecked());
    dlg->show();
    dlg->activateWindow();
    // Qt delivers shortcuts only in the active window, and the key press below goes to the focused
    // widget, which must not be null. Hence the wait here and setFocus next.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    dlg->DlgItem<QWidget>(IDC_OPEN)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(menu->Action()->isChecked());

    Click(IDC_OPEN);
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    // STX, the body and ETX. The literals are split because a hex escape takes every hex digit
    // that follows, so "\x02" joined to "1051" would be read as one oversized escape.
    const std::string frame = "\x02"
                              "1051205K072098015B"
                              "\x03";
    ASSERT_TRUE(pty.Write(frame.data(), frame.size()));
    // Waits for the 098 of the body to arrive as a reading; closing earlier could lose the frame.
    ASSERT_TRUE(SpinUntil([&] { return dlg->m_nSpo2 == 98; }));
    Click(IDC_AVG_8);
    Click(IDC_CLOSE);
    menu.reset(); // the files are finished

    const auto sessions = Sessions(folder);
    ASSERT_EQ(sessions.size(), 1u);
    const auto rows = Lines(ReadText(sessions[0] / kFramesFile));
    ASSERT_EQ(rows.size(), 2u);
    // The row starts with index 0 and its time. Searching from position 2 finds the comma after
    // the time, so the comparison leaves out the part that changes from run to run.
    EXPECT_EQ(rows[1].substr(rows[1].find(',', 2)), ",1,512,5,4B,1,98,72,1.5,,,,");
    // The capture holds its own header and a header per read besides the raw bytes, so it must be
    // larger than the frame sent.
    EXPECT_GT(fs::file_size(sessions[0] / kCaptureFile), frame.size());
    EXPECT_TRUE(fs::exists(sessions[0] / kSignalsFile));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(RecordMenuTest, AFaultStopsTheRecordingWithOneBoxAndTheWindowRunsOn) {
    std::ofstream(temp.Path() / "plain-file") << "x";
    menu = std::make_unique<RecordMenu>(*dlg, temp.Path() / "plain-file", true);
    EXPECT_TRUE(menu->Action()->isChecked());
    // Opening the port starts a session, which fails because a plain file stands where the folder
    // is needed.
    Click(IDC_OPEN);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Recording stopped:")) << boxes[0].toStdString();
    EXPECT_FALSE(menu->Action()->isChecked());
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u) << "the monitor keeps its connection";
}

TEST_F(RecordMenuTest, AFailureAsTheFilesAreFinishedIsShownInABox) {
    const fs::path folder = temp.Path() / "orteva-dazi";
    menu = std::make_unique<RecordMenu>(*dlg, folder, true);
    Click(IDC_OPEN);
    const std::string frame = "\x02"
                              "1051205K072098015B"
                              "\x03";
    ASSERT_TRUE(pty.Write(frame.data(), frame.size()));
    // Makes sure the frame has reached the window before the folder is taken away.
    ASSERT_TRUE(SpinUntil([&] { return dlg->m_nSpo2 == 98; }));
    // Gone before the next flush: finishing the files is what fails.
    fs::remove_all(folder);
    // On Linux, files already open can still be written after their folder is deleted, so the loss
    // may show only when closing ends the session.
    Click(IDC_CLOSE);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.isEmpty(); })) << "a silent failure";
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Recording stopped:")) << boxes[0].toStdString();
    // Either wording is accepted, as the failure can show up at the summary file or as the removed
    // files being noticed.
    EXPECT_TRUE(boxes[0].contains(QString::fromLatin1(kSummaryFile)) ||
                boxes[0].contains("removed"))
        << boxes[0].toStdString();
}

} // namespace
