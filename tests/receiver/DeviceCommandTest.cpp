/*
 * Issues commands through a receiver window and checks the bytes at the far end of a
 * pseudo-terminal, the text on stderr and the message boxes. kCommands pairs each command with its
 * expected bytes, and Issue sends one row by click or by direct call. The tests call Open first;
 * the closed-port case then closes the port again. The last two tests block the line, so that a
 * command fails while the port is still open.
 */
#include "ReceiverWindowFixture.h"
#include "StderrCapture.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
struct CommandCase {
    const char* name;
    int controlId; // 0: no control issues it
    // Issue calls this only when controlId is 0; with a control, the click has to reach the
    // handler through the window itself.
    void (CMonitorDlg::*handler)();
    std::vector<std::uint8_t> bytes;
};

// Each row holds seven bytes, the count passed to pty.Read, so a command of another length needs
// those calls changed too. GainCommandsDoNotDependOnTheMark takes row 4 by index, so new rows
// belong at the end.
const CommandCase kCommands[] = {
    {"AVG_2", IDC_AVG_2, &CMonitorDlg::OnAvg2, {0x02, 0x32, 0x41, 0x56, 0x47, 0x30, 0x03}},
    {"AVG_4", IDC_AVG_4, &CMonitorDlg::OnAvg4, {0x02, 0x32, 0x41, 0x56, 0x47, 0x31, 0x03}},
    {"AVG_8", IDC_AVG_8, &CMonitorDlg::OnAvg8, {0x02, 0x32, 0x41, 0x56, 0x47, 0x32, 0x03}},
    {"AVG_16", IDC_AVG_16, &CMonitorDlg::OnAvg16, {0x02, 0x32, 0x41, 0x56, 0x47, 0x33, 0x03}},
    {"Auto Gain OFF",
     IDC_AUTO_GAIN_OFF,
     &CMonitorDlg::OnAutoGainOff,
     {0x02, 0x31, 0x4D, 0x41, 0x4E, 0x55, 0x03}},
    {"Auto Gain ON",
     IDC_AUTO_GAIN_ON,
     &CMonitorDlg::OnAutoGainOn,
     {0x02, 0x30, 0x41, 0x55, 0x54, 0x4F, 0x03}},
    {"CALL", 0, &CMonitorDlg::OnCmdCall, {0x02, 0x37, 0x43, 0x41, 0x4C, 0x4C, 0x03}},
    {"NEXT", 0, &CMonitorDlg::OnCmdNext, {0x02, 0x38, 0x4E, 0x45, 0x58, 0x54, 0x03}},
    {"STOP", 0, &CMonitorDlg::OnCmdStop, {0x02, 0x39, 0x53, 0x54, 0x4F, 0x50, 0x03}},
};
} // namespace

class DeviceCommandTest : public ReceiverWindowTest {
protected:
    // A click on the control, or the handler itself where no control issues the command.
    void Issue(const CommandCase& command) {
        if (command.controlId != 0) {
            QTest::mouseClick(Item<QAbstractButton>(command.controlId), Qt::LeftButton);
        } else {
            (dlg.get()->*command.handler)();
        }
    }

    // ASSERT_EQ leaves by a plain return, hence the void; a failure ends Open alone, and prints
    // the boxes shown so far.
    void Open() {
        QTest::mouseClick(Item<QAbstractButton>(IDC_OPEN), Qt::LeftButton);
        ASSERT_EQ(dlg->m_comm.m_bConnected, 1u) << boxes.join(", ").toStdString();
    }
};

TEST_F(DeviceCommandTest, EveryCommandWritesItsSevenBytesOnce) {
    Open();
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        Issue(command);
        EXPECT_EQ(pty.Read(7), command.bytes);
        EXPECT_TRUE(pty.Drain(std::chrono::milliseconds(20)).empty()) << "written more than once";
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DeviceCommandTest, GainCommandsDoNotDependOnTheMark) {
    Open();
    auto* gainOff = Item<QAbstractButton>(IDC_AUTO_GAIN_OFF);
    for (const bool checked : {false, true}) {
        // setChecked emits toggled() but not clicked(), so it sets the starting mark without
        // pressing the button.
        gainOff->setChecked(checked);
        QTest::mouseClick(gainOff, Qt::LeftButton);
        EXPECT_EQ(pty.Read(7), kCommands[4].bytes);
    }
}

TEST_F(DeviceCommandTest, ClosedPortShowsTheMessageAndWritesNothing) {
    Open();
    QTest::mouseClick(Item<QAbstractButton>(IDC_CLOSE), Qt::LeftButton);
    ASSERT_EQ(dlg->m_comm.m_bConnected, 0u);
    // 0xEE occurs in no row of kCommands, so a handler that fills the buffer before it checks the
    // port shows up as a difference from the copy.
    std::fill(dlg->m_abCmd.begin(), dlg->m_abCmd.end(), 0xEE);
    const auto buffer = dlg->m_abCmd;

    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        boxes.clear();
        Issue(command);
        EXPECT_EQ(boxes, QStringList{"Not Connected Comport."});
        EXPECT_EQ(dlg->m_abCmd, buffer);
    }
    EXPECT_TRUE(pty.Drain(std::chrono::milliseconds(50)).empty());
}

TEST_F(DeviceCommandTest, ACommandThatCannotGoIsReportedAndBoxedOnlyWhileThePortIsHealthy) {
    Open();
    pty.FillTowardsMaster(); // the module reads nothing

    // The capture lives for one click, so the returned text holds that click's output alone.
    const auto click = [&] {
        boxes.clear();
        StderrCapture err;
        QTest::mouseClick(Item<QAbstractButton>(IDC_AVG_16), Qt::LeftButton);
        return err.Text();
    };
    std::string text = click();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // What happened, in words.
    EXPECT_NE(text.find("command 2AVG3 not sent: the line did not take it within 100 ms\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(std::strerror(ETIMEDOUT)), std::string::npos) << text;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(),
              "Command 2AVG3 was not sent to the module: the line did not take it within 100 ms.");
    // The filler is all 'x', a byte the command does not contain, so a single byte of a partly
    // sent command would stand out.
    for (const std::uint8_t byte : pty.Drain(std::chrono::milliseconds(100))) {
        ASSERT_EQ(byte, 'x') << "no part of the command went";
    }

    // The device is gone: the line says why, no box per click.
    pty.CloseMaster();
    // The loss is noticed some time after CloseMaster; a click before PortHealthy turns false
    // could still raise a box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->m_comm.PortHealthy(); }, 3000));
    text = click();
    EXPECT_NE(text.find("2AVG3"), std::string::npos) << text;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A serial line cannot take back the part of a command it took without the commands still
// queued before it: those were taken for sent, and are named with it.
TEST_F(DeviceCommandTest, CommandsDroppedWithAPartlySentOneAreToldToo) {
    Open();
    pty.FillTowardsMaster(); // no room appears while the command waits
    // Room for 17 bytes: the AVG_8 and AUTO_GAIN_OFF commands whole, then three of the seven bytes
    // of AVG_16.
    CommTestPeer::StallLineAfter(dlg->m_comm, 7 + 7 + 3);
    const auto click = [&](int id) {
        boxes.clear();
        StderrCapture err;
        QTest::mouseClick(Item<QAbstractButton>(id), Qt::LeftButton);
        return err.Text();
    };
    // Both clicks report nothing because the line took their bytes, although these still wait
    // there.
    EXPECT_EQ(click(IDC_AVG_8), "");
    EXPECT_EQ(click(IDC_AUTO_GAIN_OFF), "");
    EXPECT_TRUE(boxes.isEmpty());

    const std::string text = click(IDC_AVG_16); // three of its bytes go, then none
    EXPECT_NE(text.find("command 2AVG3 not sent: the line did not take it within 100 ms; 2 "
                        "commands sent before it still waited on the line and were dropped with "
                        "it: 2AVG2, 1MANU\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(),
              "Command 2AVG3 was not sent to the module: the line did not take it within 100 ms.\n"
              "2 commands sent before it still waited on the line and were dropped with it: "
              "2AVG2, 1MANU.");
}
