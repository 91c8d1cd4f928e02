/*
 * Checks how the receiver cuts a byte stream into frames: STX opens one, and ETX completes it if
 * exactly 18 data bytes lie between. StoreStreamByte or TransferStream puts bytes in the state's
 * ring; DrainStream then empties the ring, passes complete frames to the output and tells whether
 * one had a beat. An unfinished frame stays in the state and can go on in the next batch. The wave
 * sample serves as frame number, which shows what was accepted and in which order.
 */
#include "ReceiverCoreFixture.h"

#include <QByteArray>

namespace {
const std::string kStx(1, '\x02');
const std::string kEtx(1, '\x03');

// An 18-byte body whose wave sample identifies it; '@' is a status without beat, 'H' with.
std::string Body(int sample, bool beat = false) {
    // 1 + 4 + 2 + 1 + 10 bytes make 18: Body(12) is "0", "0012", "05", "@" and ten zeros.
    // rightJustified pads but does not cut, so a sample above 9999 makes the body too long.
    return "0" + QByteArray::number(sample).rightJustified(4, '0').toStdString() + "05" +
           (beat ? "H" : "@") + "0000000000";
}
std::string Frame(int sample, bool beat = false) {
    return Framed(Body(sample, beat));
}

struct BatchResult {
    std::vector<std::uint32_t> samples;
    bool beat = false;
};

struct FramingCase {
    const char* name;
    std::vector<std::string> batches;
    // Needs one entry per batch, since Cases indexes it by batch number.
    std::vector<BatchResult> expected;
    bool inFrameAtEnd = false;
};

// In "open frame cut at 19" the bytes from "9" on are again 18 long and end in ETX; a receiver
// that opened a frame there without an STX would report sample 8. An STX drops the open frame even
// when all 18 bytes are in, which is why sample 10 is not expected.
const FramingCase kCases[] = {
    {"one frame", {Frame(1)}, {{{1}}}},
    {"short: 17 data bytes", {kStx + Body(2).substr(0, 17) + kEtx}, {{{}}}},
    {"short: ETX right after STX", {kStx + kEtx + Frame(3)}, {{{3}}}},
    {"long: 19 data bytes, its ETX ignored", {kStx + Body(4) + "9" + kEtx}, {{{}}}},
    {"long: the next STX starts a frame", {kStx + Body(5) + "99" + kEtx + "7" + Frame(6)}, {{{6}}}},
    {"long: open frame cut at 19", {kStx + Body(7) + "9" + Body(8).substr(1) + kEtx}, {{{}}}},
    {"restart after 5 bytes", {kStx + "12345" + Frame(9)}, {{{9}}}},
    {"restart after 18 bytes", {kStx + Body(10) + Frame(11)}, {{{11}}}},
    {"bytes before STX and stray ETX",
     {"abc" + kEtx + kEtx + Frame(12) + kEtx + "junk" + kEtx + Frame(13) + kEtx},
     {{{12, 13}}}},
    {"split across two batches",
     {Frame(14) + Frame(15).substr(0, 8), Frame(15).substr(8) + Frame(16)},
     {{{14}}, {{15, 16}}}},
    {"split: STX, body and ETX in three batches", {kStx, Body(17), kEtx}, {{{}}, {{}}, {{17}}}},
    {"frame left open at the end", {Frame(18) + kStx + "0012"}, {{{18}}}, true},
    {"several frames and beats in one batch",
     {Frame(19, true) + Frame(20) + Frame(21, true)},
     {{{19, 20, 21}, true}}},
    {"a beat in one batch only",
     {Frame(22), Frame(23, true), Frame(24)},
     {{{22}}, {{23}, true}, {{24}}}},
    {"a beat in a dropped frame does not count", {kStx + Body(25, true) + "1" + kEtx}, {{{}}}},
};
} // namespace

using FramingTest = ReceiverCoreTest;

TEST_F(FramingTest, Cases) {
    for (const FramingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<MonitorState>();
        RecordingOutput out(*fresh);
        for (std::size_t batch = 0; batch < c.batches.size(); ++batch) {
            for (const char byte : c.batches[batch]) {
                FrameReceiver::StoreStreamByte(*fresh, static_cast<std::uint8_t>(byte));
            }
            out.samples.clear();
            const bool beat = FrameReceiver::DrainStream(*fresh, out);
            EXPECT_EQ(out.samples, c.expected[batch].samples) << "batch " << batch;
            EXPECT_EQ(beat, c.expected[batch].beat) << "batch " << batch;
            EXPECT_EQ(fresh->m_nStreamCount, 0u);
        }
        for (const std::uint32_t length : out.frameLengths) {
            EXPECT_EQ(length, FrameReceiver::kFrameDataLength);
        }
        EXPECT_EQ(fresh->m_bInFrame != 0, c.inFrameAtEnd);
        // An overlong frame is given up at its 19th data byte, so the length does not grow past
        // that.
        EXPECT_LE(fresh->m_nFrameLen, FrameReceiver::kFrameDataLength + 1);
    }
}

TEST_F(FramingTest, DroppedFramesLeaveTheWatchdogAlone) {
    state.m_nIdleTicks = 3;
    state.m_nLinkLost = kMarkerSet;
    // One frame has 17 bytes and the other 19. Neither is accepted, so the idle count and the
    // marker stay, where a good frame sets both to 0.
    Receive(kStx + Body(1).substr(0, 17) + kEtx + kStx + Body(2) + "x" + kEtx + "x" + kEtx);
    EXPECT_TRUE(output.samples.empty());
    EXPECT_EQ(state.m_nIdleTicks, 3u);
    EXPECT_EQ(state.m_nLinkLost, kMarkerSet);
}

TEST_F(FramingTest, EverySplitPointGivesTheSameFrames) {
    // The stream has 65 bytes, which gives 66 split points, among them cuts inside the abandoned
    // "12" frame and next to the stray ETX.
    const std::string stream = "z" + Frame(1, true) + kEtx + Frame(2) + kStx + "12" + Frame(3);
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        auto fresh = std::make_unique<MonitorState>();
        RecordingOutput out(*fresh);
        bool beat = false;
        for (const std::string& part : {stream.substr(0, split), stream.substr(split)}) {
            for (const char byte : part) {
                FrameReceiver::StoreStreamByte(*fresh, static_cast<std::uint8_t>(byte));
            }
            // DrainStream stands first in the ||; the other way round, a beat in the first part
            // would skip draining the second.
            beat = FrameReceiver::DrainStream(*fresh, out) || beat;
        }
        EXPECT_EQ(out.samples, (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_TRUE(beat);
    }
}

// A stand-in for the channel's ring: HasData and GetByte over a list of bytes.
struct ListChannel {
    bool HasData() const { return next < bytes.size(); }
    // Does not check for the end, so HasData has to be asked first.
    std::uint8_t GetByte() { return static_cast<std::uint8_t>(bytes[next++]); }
    std::string bytes;
    std::size_t next = 0;
};

TEST_F(FramingTest, TransferMovesAtMostTheLastReadCount) {
    ListChannel channel{Frame(1) + Frame(2)};
    // Fewer passes than bytes: the rest stays in the channel for a later batch.
    FrameReceiver::TransferStream(state, channel, 25);
    EXPECT_EQ(state.m_nStreamCount, 25u);
    EXPECT_EQ(channel.next, 25u);
    // The 25 bytes are all of frame 1 and the first 5 of frame 2: one sample comes out, and 15
    // bytes remain in the channel.
    FrameReceiver::DrainStream(state, output);
    EXPECT_EQ(output.samples, std::vector<std::uint32_t>{1});

    // More passes than bytes: only what the channel holds moves.
    FrameReceiver::TransferStream(state, channel, 1024);
    EXPECT_EQ(state.m_nStreamCount, 15u);
    FrameReceiver::DrainStream(state, output);
    EXPECT_EQ(output.samples, (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(FramingTest, StreamRingWrapsAround) {
    // Start near the end of the ring so a frame straddles the wrap.
    state.m_nStreamIn = state.m_nStreamOut = kStreamRingSize - 7;
    for (int frame = 1; frame <= 3; ++frame) {
        Receive(Frame(frame));
    }
    EXPECT_EQ(output.samples, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(state.m_nStreamIn, state.m_nStreamOut);
    // Of the 60 bytes, 7 go in before the wrap and 53 after it, so the index ends at 53.
    EXPECT_EQ(state.m_nStreamIn, 3 * 20u - 7);
}
