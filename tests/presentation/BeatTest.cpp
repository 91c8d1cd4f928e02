#include "Pty.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr std::uint8_t kStatusBeat = 0x4B; // sensor and finger on, searching, beat

// A wave frame: type '0', sample 0100, bar 05, the status byte, the rest digits.
std::vector<std::uint8_t> Frame(std::uint8_t status) {
    std::vector<std::uint8_t> frame{0x02, '0', '0', '1', '0', '0', '0', '5', status};
    frame.resize(1 + 18, '0');
    frame.push_back(0x03);
    return frame;
}

std::vector<std::uint8_t> Frames(std::initializer_list<std::uint8_t> statuses) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t status : statuses) {
        const std::vector<std::uint8_t> frame = Frame(status);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

class RecordingPlayer : public BeepPlayer {
public:
    explicit RecordingPlayer(QStringList& requests) : m_requests(requests) {}
    void Play(const QString& path) override { m_requests << path; }

private:
    QStringList& m_requests;
};

// The window on an open pseudo-terminal: frames written to the line arrive as receive batches.
class BeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        PortResolver ports;
        ASSERT_TRUE(
            ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(pty.SlavePath())));
        dlg = std::make_unique<CMonitorDlg>(ports, std::make_unique<RecordingPlayer>(requests));
        dlg->Create();
        dlg->m_comm.SetTargetWindow(dlg.get());
        dlg->m_comm.SetParams(1, 38400, 8, 0, 0);
        ASSERT_TRUE(dlg->m_comm.OpenPort());
    }
    void TearDown() override {
        dlg->m_comm.Close();
        dlg->Destroy();
    }

    // Writes the bytes in one piece and waits until the window has taken every frame.
    void Send(const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t expectedX = dlg->m_nTraceX + bytes.size() / 20;
        ASSERT_TRUE(pty.Write(bytes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->m_nTraceX == expectedX; }, 5000));
    }

    QString Marker() const { return dlg->DlgItem<QLabel>(IDC_BEEP)->text(); }

    Pty pty;
    QStringList requests;
    std::unique_ptr<CMonitorDlg> dlg;
};

TEST_F(BeatTest, MarkerStaysThroughCloseBeatsAndHidesAfterTheLast) {
    bool gap = false;
    for (int beat = 0; beat < 6; ++beat) {
        Send(Frames({kStatusBeat}));
        QElapsedTimer interval;
        interval.start();
        while (interval.elapsed() < 50) {
            QTest::qWait(5);
            gap = gap || Marker() != "(O)";
        }
    }
    EXPECT_FALSE(gap) << "beats 50 ms apart let the marker go";
    EXPECT_EQ(requests.size(), 6);

    Send(Frames({kStatusBeat}));
    QElapsedTimer sinceLast;
    sinceLast.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marker().isEmpty(); }, 2000));
    // The wait above polls; the timer may also fire a little early on a coarse clock.
    EXPECT_GE(sinceLast.elapsed(), 80);
    EXPECT_LT(sinceLast.elapsed(), 1000);
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_BEAT));
}
} // namespace
