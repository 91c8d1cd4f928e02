/*
 * Drives the monitor window's timer handler by calling OnTimer directly, so the tests wait for no
 * real timer. Each test gets a newly created window, destroyed afterwards. Results are read mostly
 * from the labels, which shows that a tick's texts reach the window and not just its members.
 */
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
class RefreshTimerTest : public ::testing::Test {
protected:
    void SetUp() override { dlg.Create(); }
    void TearDown() override { dlg.Destroy(); }

    QString Text(int id) const { return dlg.DlgItem<QLabel>(id)->text(); }

    CMonitorDlg dlg;
};

TEST_F(RefreshTimerTest, OnlyTheRefreshAndBeatTimersAct) {
    const QString initialStatus = Text(IDC_STATUS);
    for (const unsigned id : {1u, 3u, 0x7FFFu}) {
        dlg.OnTimer(id);
        EXPECT_EQ(dlg.m_nIdleTicks, 0u) << id;
        EXPECT_EQ(Text(IDC_STATUS), initialStatus) << id;
    }

    dlg.OnTimer(TIMER_REFRESH);
    EXPECT_EQ(dlg.m_nIdleTicks, 1u);
    EXPECT_EQ(Text(IDC_STATUS), "Sensor open");
    EXPECT_EQ(Text(IDC_PI), "--.--");
}

TEST_F(RefreshTimerTest, LatchShowsCloseWithoutAPort) {
    // Four ticks that write, a fifth that does not, and the sixth that latches.
    for (int tick = 0; tick < 6; ++tick) {
        dlg.OnTimer(TIMER_REFRESH);
    }
    EXPECT_EQ(Text(IDC_RX_STATUS), "Close");
    EXPECT_EQ(Text(IDC_SPO2), "");
    EXPECT_EQ(Text(IDC_STATUS), "");
}

TEST_F(RefreshTimerTest, BeatExpiryHidesTheMarkerWritesAllAndStops) {
    dlg.m_strBeep = QStringLiteral("(O)");
    dlg.m_strVersion = QStringLiteral("V1.2");
    // Started here so that finding it stopped below is the handler's doing.
    dlg.SetTimer(TIMER_BEAT, kTimerPeriodMs);

    dlg.OnTimer(TIMER_BEAT);
    EXPECT_EQ(Text(IDC_BEEP), "");
    EXPECT_EQ(Text(IDC_VERSION), "V1.2") << "every member is written";
    EXPECT_FALSE(dlg.IsTimerRunning(TIMER_BEAT));
    EXPECT_TRUE(dlg.IsTimerRunning(TIMER_REFRESH));
}
} // namespace
