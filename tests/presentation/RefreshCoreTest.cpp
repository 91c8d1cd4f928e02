/*
 * Checks the monitor's refresh step on a bare MonitorState, without a window, port or timer. A
 * test sets the fields that received data and earlier ticks would leave, calls RefreshTick, then
 * reads its result, the display strings and the counters. State carries over from tick to tick, so
 * the order of calls matters: the idle count decides whether a tick updates the strings, leaves
 * them alone or blanks them. Number formatting is tested apart, on the functions themselves.
 */
#include "monitor/RefreshCore.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {
// The state as window initialisation leaves it, the blink generator at its start.
class RefreshCoreTest : public ::testing::Test {
protected:
    // The display strings compared as one value, so a failure prints the whole set. Every member
    // is a QString and the tables fill them by position, so Shown and the initialisers must keep
    // this order: a swap would still compile.
    struct Texts {
        QString status, spo2, pulseRate, waveGain, pi, rrInterval, flag, rxStatus;
        bool operator==(const Texts&) const = default;
        friend void PrintTo(const Texts& t, std::ostream* os) {
            for (const QString* text : {&t.status, &t.spo2, &t.pulseRate, &t.waveGain, &t.pi,
                                        &t.rrInterval, &t.flag, &t.rxStatus}) {
                *os << '"' << text->toStdString() << "\" ";
            }
        }
    };
    Texts Shown() const {
        return {state.m_strStatus,   state.m_strSpo2,    state.m_strPulseRate,
                state.m_strWaveGain, state.m_strPi,      state.m_strRrInterval,
                state.m_strFlag,     state.m_strRxStatus};
    }

    MonitorState state;
};

// The idle count rises by one a tick. Ticks 1 to 4 write the open-sensor texts, tick 5 writes
// nothing, tick 6 blanks the display and sets the link marker, and tick 7 writes nothing again.
// The second pass starts from what the first latch left and must run the same way.
TEST_F(RefreshCoreTest, WatchdogTimelineFromStartUpAndAfterASilentOpen) {
    const Texts invalid{"Sensor open", "---", "---", "", "--.--", "----", "", ""};
    const Texts emptied{"", "", "", "", "", "", "", ""};

    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "port open" : "no port");
        // An OPEN click restarts the watchdog, whatever its state.
        state.m_nIdleTicks = 0;
        state.m_nLinkLost = 0;
        state.m_strRxStatus.clear();
        for (int tick = 1; tick <= 4; ++tick) {
            EXPECT_TRUE(RefreshTick(state, connected)) << "tick " << tick;
            EXPECT_EQ(Shown(), invalid) << "tick " << tick;
            EXPECT_EQ(state.m_nIdleTicks, static_cast<std::uint32_t>(tick));
        }
        // A marker text, to tell a tick that writes nothing from one that writes the same display
        // again.
        state.m_strStatus = "untouched";
        EXPECT_FALSE(RefreshTick(state, connected)) << "tick 5";
        EXPECT_EQ(state.m_strStatus, "untouched");
        EXPECT_EQ(state.m_nLinkLost, 0u);

        // Nonzero before the latch, so the zeros checked after it can only come from that tick.
        state.m_byStatus = 0x03;
        state.m_byOption = 0x22;
        state.m_byFlagOk = kMarkerSet;
        state.m_strBeep = "(O)";
        EXPECT_TRUE(RefreshTick(state, connected)) << "tick 6 latches";
        Texts latched = emptied;
        latched.rxStatus = connected ? "Err" : "Close";
        EXPECT_EQ(Shown(), latched);
        EXPECT_EQ(state.m_nLinkLost, kMarkerSet);
        EXPECT_EQ(state.m_byStatus, 0);
        EXPECT_EQ(state.m_byOption, 0);
        EXPECT_EQ(state.m_byFlagOk, 0);
        EXPECT_EQ(state.m_strBeep, "(O)") << "the latch leaves the beat marker alone";

        state.m_strStatus = "untouched";
        EXPECT_FALSE(RefreshTick(state, connected)) << "tick 7";
        EXPECT_EQ(state.m_strStatus, "untouched");
        state.m_strStatus.clear();
    }

    // CLOSE while "Err" is shown clears the latch only; the next tick latches with "Close".
    state.m_nLinkLost = 0;
    // The idle count has not been reset, so the next tick must latch again and blank this reading.
    state.m_strSpo2 = "97";
    EXPECT_TRUE(RefreshTick(state, false));
    EXPECT_EQ(state.m_strRxStatus, "Close");
    EXPECT_EQ(state.m_strSpo2, "");
}

// Bit 0 clear gives "Sensor open"; bit 0 set with bit 1 clear gives "Finger open". With both set,
// 0x10 wins over 0x20 and 0x20 over 0x40, so 0x33 reads "Moving err" and 0x63 "Not Pulse". The
// blank phase hides just the status text while sensor or finger is open, hides SpO2 and pulse rate
// too for 0x10 and 0x20, and changes nothing for "Searching.." and "Normal".
TEST_F(RefreshCoreTest, UpdatingTickDecisionTable) {
    enum Phase { kShown, kBlank };
    struct Row {
        std::uint8_t status;
        Phase phase;
        std::uint8_t flagOk;
        Texts expected;
    };
    // Readings: SpO2 97, pulse rate 72, wave gain 25, PI 123, RR 850.
    const Row rows[] = {
        {0x00, kShown, 0, {"Sensor open", "---", "---", "", "--.--", "----", "", "rx"}},
        {0x00, kBlank, kMarkerSet, {"", "---", "---", "", "--.--", "----", "OK", "rx"}},
        {0x02, kShown, 0, {"Sensor open", "---", "---", "", "--.--", "----", "", "rx"}},
        {0x01, kShown, kMarkerSet, {"Finger open", "---", "---", "", "--.--", "----", "OK", "rx"}},
        {0x01, kBlank, 0, {"", "---", "---", "", "--.--", "----", "", "rx"}},
        {0x13, kBlank, 0, {"", "", "", "2.5", "12.3", "850", "", "rx"}},
        {0x23, kBlank, kMarkerSet, {"", "", "", "2.5", "12.3", "850", "OK", "rx"}},
        {0x13, kShown, 0, {"Moving err", "97", "72", "2.5", "12.3", "850", "", "rx"}},
        {0x33, kShown, 0, {"Moving err", "97", "72", "2.5", "12.3", "850", "", "rx"}},
        {0x23, kShown, kMarkerSet, {"Not Pulse", "97", "72", "2.5", "12.3", "850", "OK", "rx"}},
        {0x63, kShown, 0, {"Not Pulse", "97", "72", "2.5", "12.3", "850", "", "rx"}},
        {0x63, kBlank, 0, {"", "", "", "2.5", "12.3", "850", "", "rx"}},
        {0x43, kShown, 0, {"Searching..", "97", "72", "2.5", "12.3", "850", "", "rx"}},
        {0x43, kBlank, 0, {"Searching..", "97", "72", "2.5", "12.3", "850", "", "rx"}},
        {0x03, kShown, kMarkerSet, {"Normal", "97", "72", "2.5", "12.3", "850", "OK", "rx"}},
        {0x0B, kBlank, 0, {"Normal", "97", "72", "2.5", "12.3", "850", "", "rx"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(row.status)
                                        << (row.phase == kShown ? " shown" : " blank"));
        // Puts the idle count back to 0 for the row; carried over, it would make the fifth row's
        // tick write nothing.
        state = MonitorState{};
        state.m_byStatus = row.status;
        state.m_byFlagOk = row.flagOk;
        state.m_nSpo2 = 97;
        state.m_nPulseRate = 72;
        state.m_byWaveGain = 25;
        state.m_nPi = 123;
        state.m_nRrInterval = 850;
        state.m_strRxStatus = "rx";
        state.m_strStatus = state.m_strSpo2 = state.m_strPulseRate = "stale";
        // The blink step of the tick keeps each phase when it starts at count 0.
        state.m_bBlinkOff = row.phase == kBlank ? 1 : 0;
        state.m_nBlinkCount = 0;

        EXPECT_TRUE(RefreshTick(state, true));
        EXPECT_EQ(Shown(), row.expected);
        EXPECT_EQ(state.m_nIdleTicks, 1u);
    }
}

TEST_F(RefreshCoreTest, BlinkPhasesAfterALatch) {
    // Leave the generator mid-phase, then latch: the count starts over with a 6-tick phase.
    state.m_bBlinkOff = 1;
    state.m_nBlinkCount = 1;
    state.m_nIdleTicks = kIdleTicksSilent;
    ASSERT_TRUE(RefreshTick(state, true));

    // Set after the latch, which zeroes the status. 0x13 blinks, so an empty status text marks a
    // blank tick; 0x03 would show "Normal" in both phases.
    state.m_byStatus = 0x13;
    std::vector<int> shownTicks;
    for (int tick = 1; tick <= 20; ++tick) {
        state.m_nIdleTicks = 0; // a frame arrived
        state.m_nLinkLost = 0;
        RefreshTick(state, true);
        if (!state.m_strStatus.isEmpty()) {
            shownTicks.push_back(tick);
        }
    }
    // Shown for 6 ticks, blank for ticks 7 to 9, shown for 7 ticks, blank for 17 to 19: the first
    // phase after a latch is one tick shorter than the next shown phase.
    const std::vector<int> expected{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 20};
    EXPECT_EQ(shownTicks, expected);
}

// PI is in tenths, padded to four characters: 7 gives " 0.7" and 123 gives "12.3". Wave gain is in
// tenths too, but unpadded. 0x9998, or 39320, is the last value shown as a number.
TEST(RefreshFormatTest, Edges) {
    struct Case {
        std::uint32_t value;
        const char* reading;
        const char* pi;
        const char* rrInterval;
    };
    const Case cases[] = {
        {0, "0", " 0.0", "0"},
        {7, "7", " 0.7", "7"},
        {25, "25", " 2.5", "25"},
        {123, "123", "12.3", "123"},
        {0x9998, "39320", "3932.0", "39320"},
        // At the limit every reading shows its no-reading form, as for a field without a number.
        {0x9999, "---", "--.--", "----"},
        {kNoReading, "---", "--.--", "----"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatReading(c.value), c.reading) << c.value;
        EXPECT_EQ(FormatPi(c.value), c.pi) << c.value;
        EXPECT_EQ(FormatRrInterval(c.value), c.rrInterval) << c.value;
    }
    EXPECT_EQ(FormatWaveGain(0), "0.0");
    EXPECT_EQ(FormatWaveGain(7), "0.7");
    EXPECT_EQ(FormatWaveGain(25), "2.5");
    EXPECT_EQ(FormatWaveGain(123), "12.3");
    EXPECT_EQ(FormatWaveGain(255), "25.5");
}
} // namespace
