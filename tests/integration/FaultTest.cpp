// Faults around the serial line: a device that goes away, paths that are no usable port, and
// clicks while the module floods the line.
#include "LiveMonitor.h"
#include "Pty.h"
#include "StderrCapture.h"
#include "tools/sim/SimModule.h"

#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// CPU time the whole process has used so far.
std::chrono::milliseconds ProcessCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::milliseconds((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
}

TEST_F(LiveMonitorTest, DeviceGoneMidStreamReportsErrAndANewDeviceOpens) {
    StartSim({});
    CreateWindow();
    Click(IDC_OPEN);
    ASSERT_TRUE(WaitForFrames());

    sim->Kill(SIGKILL); // the line hangs up mid-stream
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Err"; }));
    EXPECT_TRUE(dlg->m_comm.m_bConnected);

    // A reader that spun on the hung-up port would burn a whole core meanwhile.
    const auto cpuBefore = ProcessCpuTime();
    Idle(1s);
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 500ms);

    EXPECT_LT(TimedClick(IDC_CLOSE), kPromptly);
    EXPECT_FALSE(dlg->m_comm.m_bConnected);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Close"; }));

    StartSim({"--spo2", "91"});
    Click(IDC_OPEN);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_SPO2) == "91" && Text(IDC_RX_STATUS) != "Close"; }));
}

// A terminal whose slave side was never unlocked: opening it fails even for root.
std::string LockedTerminal(int& master) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0) {
        return {};
    }
    const char* name = ::ptsname(master);
    return name ? name : "";
}

TEST_F(LiveMonitorTest, UnusablePathsFailToOpenAndChangeNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string plainFile = dir.filePath("plain").toStdString();
    QFile plain(QString::fromStdString(plainFile));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a port\n");
    plain.close();
    int lockedMaster = -1;
    const std::string locked = LockedTerminal(lockedMaster);
    ASSERT_FALSE(locked.empty());

    // What the box says below its first line, by cause. Root opens what others may not, so
    // a refused permission is injected.
    const struct {
        const char* what;
        std::string path;
        const char* reason;
        int injectedError;
    } cases[] = {
        {"regular file", plainFile, "This is not a serial device.", 0},
        {"not a terminal", "/dev/null", "This is not a serial device.", 0},
        {"missing", dir.filePath("missing").toStdString(), "The device is not present.", 0},
        {"directory", dir.path().toStdString(), "Is a directory.", 0},
        {"unreadable terminal", locked, "Input/output error.", 0},
        {"permission denied", locked, "Permission denied: you may not use this device.", EACCES},
    };
    for (const auto& unusable : cases) {
        SCOPED_TRACE(unusable.what);
        boxes.clear();
        CreateWindow(unusable.path);
        if (unusable.injectedError != 0) {
            CommTestPeer::FailOpenWith(dlg->m_comm, unusable.injectedError);
        }
        const std::uint32_t traceX = dlg->m_nTraceX;
        const std::uint8_t altColor = dlg->m_bAltColor;

        StderrCapture capture;
        Click(IDC_OPEN);
        const std::string reason = capture.Text();

        ASSERT_EQ(boxes.size(), 1);
        const QStringList lines = boxes[0].split(u'\n');
        ASSERT_GE(lines.size(), 3) << boxes[0].toStdString();
        EXPECT_EQ(lines[0], "Com_Port 1 Open Fail");
        EXPECT_EQ(lines[1], QString::fromStdString(unusable.path));
        EXPECT_EQ(lines[2], unusable.reason);
        EXPECT_NE(reason.find(unusable.path + ":"), std::string::npos) << reason;
        EXPECT_FALSE(dlg->m_comm.m_bConnected);
        EXPECT_EQ(dlg->m_nTraceX, traceX);
        EXPECT_EQ(dlg->m_bAltColor, altColor);
        // With no port open the watchdog ends in "Close", and nothing is ever received.
        EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Close"; }));
        EXPECT_EQ(CommTestPeer::Head(dlg->m_comm), CommTestPeer::Tail(dlg->m_comm));
        EXPECT_EQ(dlg->handledBatches, 0U);
        dlg->Destroy();
    }
    ::close(lockedMaster);
}

TEST_F(LiveMonitorTest, OpenCloseAndExitStayPromptWhileTheModuleFloods) {
    StartSim({"--flood"});
    CreateWindow();
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_LT(TimedClick(IDC_OPEN), kPromptly);
        ASSERT_TRUE(WaitForFrames());
        EXPECT_LT(TimedClick(IDC_CLOSE), kPromptly);
        EXPECT_FALSE(dlg->m_comm.m_bConnected);

        // After the close nothing more is received or handled.
        const std::uint32_t head = CommTestPeer::Head(dlg->m_comm);
        const std::uint32_t tail = CommTestPeer::Tail(dlg->m_comm);
        const std::uint64_t batches = dlg->handledBatches;
        Idle(100ms);
        EXPECT_EQ(CommTestPeer::Head(dlg->m_comm), head);
        EXPECT_EQ(CommTestPeer::Tail(dlg->m_comm), tail);
        EXPECT_EQ(dlg->handledBatches, batches);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    // EXIT in the window's modal run, with the port open and the line flooded.
    std::chrono::steady_clock::time_point exitClicked;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!dlg->m_comm.m_bConnected) {
            Click(IDC_OPEN);
        } else if (dlg->decodedFrames > 0 &&
                   exitClicked == std::chrono::steady_clock::time_point{}) {
            exitClicked = std::chrono::steady_clock::now();
            Click(kIdCancel);
        }
    });
    dlg->decodedFrames = 0;
    driver.start(10);
    QTimer::singleShot(kPatience, dlg.get(), &QDialog::reject); // ends a modal run that hangs
    dlg->DoModal();
    const auto exitTime = std::chrono::steady_clock::now() - exitClicked;
    driver.stop();

    ASSERT_NE(exitClicked, std::chrono::steady_clock::time_point{});
    EXPECT_LT(exitTime, kPromptly);
    EXPECT_FALSE(dlg->m_comm.m_bConnected);
    const std::uint64_t batches = dlg->handledBatches;
    Idle(100ms);
    EXPECT_EQ(dlg->handledBatches, batches);
}

} // namespace

TEST_F(LiveMonitorTest, AfterAReplugTheSameDeviceOpensAgainAsTheUserLeftIt) {
    StartSim({});
    CreateWindow();
    dlg->m_comm.SetReconnect(true);
    Click(IDC_OPEN);
    ASSERT_TRUE(WaitForFrames());
    Click(IDC_AVG_8);
    Click(IDC_AUTO_GAIN_OFF);
    ASSERT_TRUE(WaitFor([&] { return sim->StderrContains("sim: command 1MANU"); }));

    for (int replug = 0; replug < 2; ++replug) {
        SCOPED_TRACE(replug);
        sim->Kill(SIGKILL); // unplugged
        EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Err"; }));
        EXPECT_TRUE(dlg->m_comm.m_bConnected);
        // Nothing reads meanwhile: the port was given up and the reader ended.
        EXPECT_TRUE(WaitFor([&] {
            return CommTestPeer::State(dlg->m_comm) == CommTestPeer::ReaderState::Stopped;
        }));

        StartSim({"--spo2", replug == 0 ? "93" : "94"}); // plugged in again
        const auto back = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_SPO2) == (replug == 0 ? "93" : "94"); }));
        // A behaviour, not a speed goal: readings within a second of the device, with margin.
        EXPECT_LT(std::chrono::steady_clock::now() - back, 3s);
        EXPECT_TRUE(WaitFor([&] {
            return sim->StderrContains("sim: command 2AVG2") &&
                   sim->StderrContains("sim: command 1MANU");
        })) << "the module is set as the user left it";
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    // CLOSE while it waits for the device ends the wait.
    sim->Kill(SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Err"; }));
    EXPECT_LT(TimedClick(IDC_CLOSE), kPromptly);
    EXPECT_FALSE(dlg->m_comm.m_bConnected);
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_RX_STATUS) == "Close"; }));
    StartSim({});
    Idle(500ms);
    EXPECT_FALSE(dlg->m_comm.m_bConnected) << "a closed port stays closed";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}
