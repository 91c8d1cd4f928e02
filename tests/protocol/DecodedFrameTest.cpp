/*
 * Checks the frame decoder from two sides: frames built by the simulator's own writer must decode
 * to the values put in, and hand-written bodies show what single bytes and fields turn into. Both
 * sides meet in protocol::DecodeFrameBody, fed by Body or DecodeText. The last test covers two
 * helpers that turn decoded codes into a depth and a text.
 */
#include "tools/sim/SimFrame.h"

#include "protocol/DecodedFrame.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {
using protocol::DecodedFrame;

// Skips the frame's first byte, since the decoder works on the body alone. The span points into
// the frame and must not outlive it; the temporaries passed below last until the decoder has
// returned.
std::span<const std::uint8_t, protocol::kFrameDataLength> Body(const sim::Frame& frame) {
    return std::span<const std::uint8_t, protocol::kFrameDataLength>(frame.data() + 1,
                                                                     protocol::kFrameDataLength);
}

// The text may have at most kFrameDataLength characters, as the copy has no bound of its own; a
// shorter one is filled up with zero bytes.
DecodedFrame DecodeText(std::string_view body) {
    std::array<std::uint8_t, protocol::kFrameDataLength> bytes{};
    std::copy(body.begin(), body.end(), bytes.begin());
    return protocol::DecodeFrameBody(bytes);
}

// The simulator writes the format on its own; every field it writes comes back in its place.
TEST(DecodedFrame, ReadsBackWhatTheSimulatorWrites) {
    const sim::CommonFields common{512, 5,
                                   sim::status::kSensorPresent | sim::status::kFingerPresent |
                                       sim::status::kReserved | sim::status::kBeat};
    // The beat is not part of the kept status: it comes back as a flag of its own.
    const std::uint8_t keptStatus = 0x0B;

    const DecodedFrame readings = protocol::DecodeFrameBody(
        Body(sim::BuildReadingsFrame(common, {72, 98, 15, sim::option::kManualGain | 0x40})));
    EXPECT_EQ(readings, (DecodedFrame{'1', 512, 5, keptStatus, true,
                                      DecodedFrame::Readings{72, 98, 15, 0x42}, std::nullopt}));

    const DecodedFrame settings =
        protocol::DecodeFrameBody(Body(sim::BuildSettingsFrame(common, {15, 2, 750, '1', '3'})));
    EXPECT_EQ(settings, (DecodedFrame{'2', 512, 5, keptStatus, true, std::nullopt,
                                      DecodedFrame::Settings{15, '2', 750, {'1', '3'}}}));

    for (const auto type : {sim::FrameType::Wave, sim::FrameType::Extra3, sim::FrameType::Extra4,
                            sim::FrameType::Extra5}) {
        const DecodedFrame plain =
            protocol::DecodeFrameBody(Body(sim::BuildPlainFrame(type, common)));
        EXPECT_EQ(plain, (DecodedFrame{static_cast<std::uint8_t>(type), 512, 5, keptStatus, true,
                                       std::nullopt, std::nullopt}));
    }
}

// 'G' is 0x47 and loses bit two, which leaves 0x43; 0xCF loses bits seven and two, which leaves
// 0x4B. The second literal is split because a hex escape would swallow the digits after it.
TEST(DecodedFrame, StatusKeepsNeitherBitSevenNorBitTwo) {
    const DecodedFrame frame = DecodeText("2030010G0152075013");
    EXPECT_EQ(frame.status, 0x43);
    EXPECT_FALSE(frame.beat);
    EXPECT_EQ(DecodeText("1051205\xCF"
                         "072098015B")
                  .status,
              0x4B);
}

TEST(DecodedFrame, AFieldWithANonDigitCarriesNoValue) {
    struct Case {
        std::string_view body;
        std::optional<std::uint32_t> DecodedFrame::Readings::*reading;
    };
    // Fields are cut by position, so " 99", "9/8" and "A15" land in the pulse, SpO2 and pi fields.
    // In ASCII '/' comes just before '0' and ':' just after '9', which catches a digit check that
    // is off by one.
    for (const Case& c : {Case{"1051205K 99098015B", &DecodedFrame::Readings::pulseRate},
                          Case{"1051205K0729/8015B", &DecodedFrame::Readings::spo2},
                          Case{"1051205K072098A15B", &DecodedFrame::Readings::pi}}) {
        SCOPED_TRACE(c.body);
        const DecodedFrame frame = DecodeText(c.body);
        EXPECT_EQ((*frame.readings).*c.reading, std::nullopt);
        EXPECT_EQ(frame.pleth, 512u) << "the other fields keep their values";
    }
    EXPECT_EQ(DecodeText("1 51205K072098015B").pleth, std::nullopt);
    EXPECT_EQ(DecodeText("105120:K072098015B").bar, std::nullopt);
    EXPECT_EQ(DecodeText("2030010C1:52075013").settings->waveGain, std::nullopt);
    EXPECT_EQ(DecodeText("2030010C0152\xff"
                         "75013")
                  .settings->rrInterval,
              std::nullopt);
}

TEST(DecodedFrame, AveragingDepthAndVersionText) {
    // '9' gives 16 just as '3' does, while a character that is no digit gives no depth.
    const std::vector<std::pair<std::uint8_t, std::optional<unsigned>>> depths{
        {'0', 2},           {'1', 4}, {'2', 8}, {'3', 16}, {'9', 16}, {'A', std::nullopt},
        {' ', std::nullopt}};
    for (const auto& [code, depth] : depths) {
        EXPECT_EQ(protocol::AveragingDepth(code), depth) << "code " << code;
    }
    EXPECT_EQ(protocol::VersionText({'1', '3'}), "1.3");
    EXPECT_EQ(protocol::VersionText({'1', '\0'}), "1.") << "a NUL ends the text";
    EXPECT_EQ(protocol::VersionText({'\0', '3'}), "");
}

} // namespace
