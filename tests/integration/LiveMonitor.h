#pragma once

// The real monitor window with the real serial channel, opened on the simulator's
// pseudo-terminal. The window runs on the offscreen platform; warning boxes are captured.

#include "CountingMonitor.h"
#include "SimProcess.h"
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"
#include "sound/BeepPlayer.h"

#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Only a fault comes near these; the machines that run the tests are shared and slow.
inline constexpr std::chrono::milliseconds kPatience = 20s;
inline constexpr std::chrono::milliseconds kPromptly = 1s; // Close itself is bounded by 100 ms

// Stands in for the sound: records requests, plays nothing.
class CountingBeepPlayer : public BeepPlayer {
public:
    explicit CountingBeepPlayer(std::shared_ptr<std::atomic<int>> requests)
        : m_requests(std::move(requests)) {}
    void Play(const QString&) override { ++*m_requests; }

private:
    std::shared_ptr<std::atomic<int>> m_requests;
};

class LiveMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
    }
    void TearDown() override {
        if (dlg) {
            dlg->Destroy();
            dlg.reset();
        }
        sim.reset();
        SetMessageBoxHook({});
    }

    // The simulator's port is always reached through this link, so a new simulator is a new
    // device behind the same COM1.
    std::string LinkPath() const { return m_dir.filePath("module").toStdString(); }

    void StartSim(std::vector<std::string> options) {
        options.insert(options.end(), {"--link", LinkPath()});
        sim = std::make_unique<SimProcess>(ORTEVA_SIM_EXECUTABLE, std::move(options));
    }

    // The window with COM1 mapped to the given device (the simulator's link by default).
    void CreateWindow(const std::string& device = {}) {
        PortResolver ports;
        ports.AddMapping(QStringLiteral("COM1=%1").arg(
            QString::fromStdString(device.empty() ? LinkPath() : device)));
        dlg = std::make_unique<CountingMonitor>(ports,
                                                std::make_unique<CountingBeepPlayer>(beepRequests));
        dlg->Create();
    }

    void Click(int id) { QTest::mouseClick(dlg->GetDlgItem(id), Qt::LeftButton); }

    // How long a click took to return.
    std::chrono::milliseconds TimedClick(int id) {
        const auto start = std::chrono::steady_clock::now();
        Click(id);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    QString Text(int id) const { return dlg->DlgItem<QLabel>(id)->text(); }

    // Runs the event loop until the condition holds; false when the patience ran out.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = kPatience) {
        return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
    }

    // Runs the event loop for a while, as the user's desktop would.
    static void Idle(std::chrono::milliseconds time) {
        QTest::qWait(static_cast<int>(time.count()));
    }

    // Port open and frames being decoded.
    bool WaitForFrames(std::uint64_t count = 50) {
        const std::uint64_t start = dlg->decodedFrames;
        return WaitFor([&] { return dlg->decodedFrames >= start + count; });
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<CountingMonitor> dlg;
    QStringList boxes;
    std::shared_ptr<std::atomic<int>> beepRequests = std::make_shared<std::atomic<int>>(0);

private:
    QTemporaryDir m_dir;
};
