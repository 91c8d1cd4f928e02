/*
 * Feeds 18-byte frame bodies to the receiver and checks the fields left in MonitorState and the
 * calls recorded by the output. Byte 0 is the type, then come four digits of wave, two of bar
 * level and a status byte; the last ten bytes are readings in type '1' and settings in type '2'.
 * State and recorded output build up within a test, so later expectations include what earlier
 * frames left.
 */
#include "ReceiverCoreFixture.h"

using FrameDecodeTest = ReceiverCoreTest;

TEST_F(FrameDecodeTest, ReadingsFrameDecodesEveryField) {
    state.m_nIdleTicks = 5;
    state.m_nLinkLost = kMarkerSet;
    state.m_byFlagOk = kMarkerSet;

    // The body splits into type '1', wave "0512", bar "05", status 'K' (0x4B), pulse "072", SpO2
    // "098", PI "015" and option 'B' (0x42). Receive returns true because the status has the beat
    // bit, 0x08.
    EXPECT_TRUE(Receive(Framed("1051205K072098015B")));

    EXPECT_EQ(output.samples, std::vector<std::uint32_t>{512});
    EXPECT_EQ(output.bars, std::vector<std::uint8_t>{5});
    EXPECT_EQ(state.m_byStatus, 0x4B);
    EXPECT_EQ(state.m_nPulseRate, 72u);
    EXPECT_EQ(state.m_nSpo2, 98u);
    EXPECT_EQ(state.m_nPi, 15u);
    EXPECT_EQ(state.m_byOption, 0x42);
    EXPECT_EQ(state.m_bAutoGainOff, 1);
    EXPECT_EQ(state.m_bAutoGainOn, 0);
    EXPECT_EQ(state.m_byFlagOk, 0);
    EXPECT_EQ(state.m_nIdleTicks, 0u);
    EXPECT_EQ(state.m_nLinkLost, 0u);
}

TEST_F(FrameDecodeTest, SettingsFrameDecodesEveryField) {
    // After the status come gain "015", averaging '2', RR interval "0750" and version "13", stored
    // as "1.3". 'G' is 0x47, without bit 0x08, hence no beat; the status expected below, 0x43, is
    // that byte less bit 0x04.
    EXPECT_FALSE(Receive(Framed("2030010G0152075013")));

    EXPECT_EQ(output.samples, std::vector<std::uint32_t>{300});
    EXPECT_EQ(output.bars, std::vector<std::uint8_t>{10});
    EXPECT_EQ(state.m_byStatus, 0x43);
    EXPECT_EQ(state.m_byWaveGain, 15);
    EXPECT_EQ(state.m_strAverage, "8T");
    EXPECT_EQ(state.m_nRrInterval, 750u);
    EXPECT_EQ(state.m_strVersion, "1.3");
    // A settings frame leaves the readings alone.
    EXPECT_EQ(state.m_nPulseRate, kNoReading);
    EXPECT_EQ(state.m_nSpo2, kNoReading);
}

TEST_F(FrameDecodeTest, AveragingCodes) {
    // '/' comes just before '0' in ASCII and so tests the lower edge of the digit check; '\xff' is
    // negative where char is signed.
    const struct {
        char code;
        const char* text;
    } cases[] = {{'0', "2T"},
                 {'1', "4T"},
                 {'2', "8T"},
                 {'3', "16T"},
                 {'9', "16T"},
                 // A code that is not a digit carries no value.
                 {'/', ""},
                 {' ', ""},
                 {'A', ""},
                 {'\xff', ""}};
    for (const auto& c : cases) {
        std::string body = "2030010G0152075013";
        body[FrameReceiver::kAveragePosition] = c.code;
        Decode(body);
        EXPECT_EQ(state.m_strAverage, c.text) << "code " << int(static_cast<unsigned char>(c.code));
    }
}

TEST_F(FrameDecodeTest, FieldsWithANonDigitCarryNoValueAndTheFrameIsStillAccepted) {
    Decode("1051205K072098015B");
    state.m_nIdleTicks = 3;

    // Wave " 512", bar " 5", pulse " 99", SpO2 "9 8", PI "/15".
    EXPECT_TRUE(Decode("1 512 5K 999 8/15B"));
    EXPECT_EQ(output.samples, std::vector<std::uint32_t>{512});
    EXPECT_EQ(output.stepsWithoutSample, 1) << "the trace still steps, at its previous height";
    EXPECT_EQ(output.bars, std::vector<std::uint8_t>{5}) << "the bar graph keeps its level";
    // Taking '0' from a space unchecked gives -16, which is 240 in a byte, and 240 * 100 + 9 * 10
    // + 9 is 24099.
    EXPECT_EQ(state.m_nPulseRate, kNoReading) << "not 24099";
    EXPECT_EQ(state.m_nSpo2, kNoReading);
    EXPECT_EQ(state.m_nPi, kNoReading);
    EXPECT_EQ(state.m_byStatus, 0x4B);
    EXPECT_EQ(state.m_byOption, 0x42);
    EXPECT_EQ(state.m_nIdleTicks, 0u) << "the watchdog sees the frame";

    // Gain "1 5", averaging 'x', RR interval "07 0".
    Decode("2030010G1 5x07 013");
    // A bad gain is told by a flag of its own, which the next good gain clears.
    EXPECT_EQ(state.m_bNoWaveGain, 1);
    EXPECT_TRUE(state.m_strAverage.isEmpty());
    EXPECT_EQ(state.m_nRrInterval, kNoReading);
    EXPECT_EQ(state.m_strVersion, "1.3");

    Decode("2030010G0152075013");
    EXPECT_EQ(state.m_bNoWaveGain, 0);
    EXPECT_EQ(state.m_byWaveGain, 15);
}

TEST_F(FrameDecodeTest, OtherTypesOnlyUpdateTheCommonFields) {
    for (const char type : {'0', '3', '4', '5', 'Z'}) {
        // The literal is split because a hex escape runs on through the hex digits after it:
        // unsplit, \x08 would swallow the digits that follow.
        std::string body = "0123407\x08"
                           "0720980152";
        body[0] = type;
        EXPECT_TRUE(Decode(body));
    }
    EXPECT_EQ(output.samples, std::vector<std::uint32_t>(5, 1234));
    EXPECT_EQ(output.bars, std::vector<std::uint8_t>(5, 7));
    EXPECT_EQ(state.m_byStatus, 0x08);
    // The body holds "072" in the pulse position, yet none of these types stores it.
    EXPECT_EQ(state.m_nPulseRate, kNoReading);
    EXPECT_EQ(state.m_byOption, 0);
    EXPECT_EQ(state.m_byWaveGain, 0);
    EXPECT_EQ(state.m_nRrInterval, 0u);
    EXPECT_TRUE(state.m_strAverage.isEmpty());
    EXPECT_TRUE(state.m_strVersion.isEmpty());
}

TEST_F(FrameDecodeTest, SpinnerStepsOnEveryEleventhCountedFrame) {
    state.m_strRxStatus = QStringLiteral("대기");
    const auto frameOfType = [](char type) {
        std::string body = "0000000@0000000000";
        body[0] = type;
        return Framed(body);
    };
    // Ten counted frames, with uncounted types in between, leave the text alone.
    std::string batch;
    // Types '0' to '3' count, '4' and '5' do not, so these 30 frames hold ten counted ones, one
    // short of a step.
    for (int frame = 0; frame < 10; ++frame) {
        batch +=
            frameOfType(static_cast<char>('0' + frame % 4)) + frameOfType('4') + frameOfType('5');
    }
    Receive(batch);
    EXPECT_EQ(state.m_strRxStatus, "대기");
    EXPECT_EQ(output.samples.size(), 30u) << "uncounted frames are still decoded";

    Receive(frameOfType('3'));
    EXPECT_EQ(state.m_strRxStatus, "-");

    // Each mark needs ten counted frames that change nothing and an eleventh that steps; after '*'
    // the marks start over at '-'.
    for (const char* next : {"|", "+", "*", "-"}) {
        for (int frame = 0; frame < 10; ++frame) {
            Receive(frameOfType('1'));
        }
        EXPECT_NE(state.m_strRxStatus, next);
        Receive(frameOfType('2'));
        EXPECT_EQ(state.m_strRxStatus, next);
    }
}

TEST_F(FrameDecodeTest, TwoStatesCountTheirOwnFrames) {
    // Ten frames on one state, one on another: the second's spinner has counted one frame.
    const std::string frame = Framed("1051205K072098015B");
    for (int count = 0; count < 10; ++count) {
        Receive(frame);
    }
    auto other = std::make_unique<MonitorState>();
    FrameReceiver::NoDrawingOutput drawNothing;
    for (const char byte : frame) {
        FrameReceiver::StoreStreamByte(*other, static_cast<std::uint8_t>(byte));
    }
    // With a counter shared between states this would be the eleventh frame, and the spinner would
    // step.
    FrameReceiver::DrainStream(*other, drawNothing);
    EXPECT_EQ(state.m_nSpinCount, 10);
    EXPECT_EQ(other->m_nSpinCount, 1);
    EXPECT_EQ(other->m_nSpo2, 98u);
}
