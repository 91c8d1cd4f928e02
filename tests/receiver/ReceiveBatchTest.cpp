/*
 * Follows received bytes through the window: frames are decoded into the dialog's members, and the
 * end of a batch brings controls, beat marker, beep and trace up to date. Batch hands the bytes
 * over directly, while the last test sends them through the serial line. Frames in one batch share
 * one update, so the controls show the last state and at most one beep is asked for.
 */
#include "ReceiverCoreFixture.h"
#include "ReceiverWindowFixture.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

namespace {
const std::string kReadingsWithBeat = Framed("1051205K072098015B");
const std::string kSettings = Framed("2030010G0152075013");

// bar must be two characters, or the body is not 18 long and the frame is dropped. Type '0' leaves
// the readings and settings alone.
std::string WithBar(std::string_view bar, bool beat = false) {
    return Framed("00512" + std::string(bar) + (beat ? "H" : "@") + "0000000000");
}
} // namespace

using ReceiveBatchTest = ReceiverWindowTest;

TEST_F(ReceiveBatchTest, ExampleFramesReachTheControlsAtTheEndOfTheBatch) {
    EXPECT_EQ(Batch(kReadingsWithBeat), 1);
    EXPECT_EQ(dlg->m_nPulseRate, 72u);
    EXPECT_EQ(dlg->m_nSpo2, 98u);
    EXPECT_EQ(dlg->m_nPi, 15u);
    EXPECT_EQ(dlg->m_progressBar->value(), 5);
    EXPECT_TRUE(Item<QAbstractButton>(IDC_AUTO_GAIN_OFF)->isChecked());
    EXPECT_FALSE(Item<QAbstractButton>(IDC_AUTO_GAIN_ON)->isChecked());
    EXPECT_EQ(Item<QLabel>(IDC_BEEP)->text(), "(O)");
    EXPECT_TRUE(dlg->IsTimerRunning(TIMER_BEAT));
    EXPECT_EQ(beeps, 1);

    Batch(kSettings);
    EXPECT_EQ(dlg->m_progressBar->value(), 10);
    EXPECT_EQ(dlg->m_byStatus, 0x43);
    EXPECT_EQ(dlg->m_byWaveGain, 15);
    EXPECT_EQ(dlg->m_nRrInterval, 750u);
    EXPECT_EQ(Item<QLabel>(IDC_AVERAGE)->text(), "8T");
    EXPECT_EQ(Item<QLabel>(IDC_VERSION)->text(), "1.3");
    EXPECT_EQ(beeps, 1) << "no beat, no beep";
}

TEST_F(ReceiveBatchTest, BeatsShowTheMarkerAndAskForOneBeepPerBatchUnlessSoundIsOff) {
    struct Case {
        const char* name;
        std::string bytes;
        bool soundOff;
        int beeps;
        const char* marker;
    };
    const Case cases[] = {
        {"one beat", WithBar("01", true), false, 1, "(O)"},
        {"several beats", WithBar("01", true) + WithBar("02") + WithBar("03", true), false, 1,
         "(O)"},
        {"no beat", WithBar("01") + WithBar("02"), false, 0, ""},
        // SOUND OFF reaches the member with the batch's reading exchange.
        {"sound off", WithBar("01", true) + WithBar("02", true), true, 0, "(O)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beeps = 0;
        dlg->m_strBeep.clear();
        // Shows the cleared marker. It has to come before the box is set below, because
        // UpdateData(false) copies members to controls and would undo a new SOUND OFF mark.
        dlg->UpdateData(false);
        dlg->KillTimer(TIMER_BEAT);
        Item<QAbstractButton>(IDC_SOUND_OFF)->setChecked(c.soundOff);
        Batch(c.bytes);
        EXPECT_EQ(dlg->m_bSoundOff, c.soundOff ? 1 : 0);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(Item<QLabel>(IDC_BEEP)->text(), c.marker);
        EXPECT_EQ(dlg->IsTimerRunning(TIMER_BEAT), *c.marker != '\0');
    }
    EXPECT_EQ(beepFile, QCoreApplication::applicationDirPath() + "//ZELBEEP.wav");
    EXPECT_EQ(dlg->m_progressBar->value(), 2) << "the bar follows the last frame";
}

TEST_F(ReceiveBatchTest, BatchWithoutACompleteFrameStillExchanges) {
    Item<QAbstractButton>(IDC_AUTO_GAIN_ON)->setChecked(true);
    // STX and ten body bytes, the beat status 'H' among them. The beat counts only once the frame
    // is complete, with the eight zeros and ETX of the next batch.
    EXPECT_EQ(Batch("\x02"
                    "0051205H00"),
              1);
    EXPECT_EQ(dlg->m_bAutoGainOn, 1) << "controls are read";
    EXPECT_EQ(dlg->m_strBeep, "");
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_BEAT));
    EXPECT_EQ(beeps, 0);

    // The rest of the frame arrives with the next batch.
    Batch("00000000\x03");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dlg->m_progressBar->value(), 5);
}

TEST_F(ReceiveBatchTest, BarLevelsOutsideTheRangeAreShownAtItsEnds) {
    Batch(WithBar("99"));
    EXPECT_EQ(dlg->m_progressBar->value(), 10);
    Batch(WithBar("04"));
    EXPECT_EQ(dlg->m_progressBar->value(), 4);
    Batch(WithBar("11") + WithBar("00"));
    EXPECT_EQ(dlg->m_progressBar->value(), 0)
        << "the display must not stay at the last valid level";
    // The bar stood at 0, so the 4 comes from the first frame, and the blank field after it
    // changes nothing.
    Batch(WithBar("04") + WithBar("  "));
    EXPECT_EQ(dlg->m_progressBar->value(), 4) << "a bar field without a number keeps the level";
}

TEST_F(ReceiveBatchTest, FramesDrawTheTraceAndRepaintOnlyThen) {
    // copy() takes the pixels themselves, so later drawing cannot change this picture.
    const QImage before = dlg->ClientImage().copy();
    // The batch stops just before the status byte, at 7 of the 18 body bytes.
    Batch("\x02"
          "0051205");
    EXPECT_EQ(dlg->ClientImage(), before) << "no frame, nothing drawn";
    Batch("@0000000000\x03");
    EXPECT_NE(dlg->ClientImage(), before);
}

TEST_F(ReceiveBatchTest, BytesFromTheSerialLineAreDecoded) {
    dlg->OnOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u) << boxes.join(", ").toStdString();
    // 6 bytes of noise, a frame of 20 and the first 9 of the settings frame make 35. The ETX in
    // the noise has no STX before it and closes nothing.
    const std::string line = "noise\x03" + kReadingsWithBeat + kSettings.substr(0, 9);
    ASSERT_TRUE(pty.Write(line));
    ASSERT_TRUE(WaitForChannelBytes(static_cast<std::uint32_t>(line.size())));
    EXPECT_EQ(dlg->m_nPulseRate, 72u);
    EXPECT_NE(dlg->m_strVersion, "1.3");

    ASSERT_TRUE(pty.Write(kSettings.substr(9)));
    // The count is a running total: the 35 bytes from before plus the 11 left of the 20-byte
    // settings frame.
    ASSERT_TRUE(WaitForChannelBytes(static_cast<std::uint32_t>(line.size() + 11)));
    EXPECT_EQ(Item<QLabel>(IDC_VERSION)->text(), "1.3");
    EXPECT_EQ(beeps, 1);
}
