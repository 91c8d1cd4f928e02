/*
 * Checks the bytes of the frames that the three builders make, one for readings, one for settings
 * and one for the plain types. The inner part is compared with text written out by hand, and the
 * edges are checked for STX and ETX. No control byte may turn up in between, whatever values go
 * in, since a receiver finds the frames by those two bytes alone.
 */
#include "tools/sim/SimFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
using namespace sim;

// Drops STX and ETX, so position 0 is the type.
std::string Body(const Frame& frame) {
    return std::string(frame.begin() + 1, frame.end() - 1);
}

void ExpectFramed(const Frame& frame) {
    EXPECT_EQ(frame.front(), kStx);
    EXPECT_EQ(frame.back(), kEtx);
    EXPECT_EQ(std::count(frame.begin() + 1, frame.end() - 1, kStx), 0);
    EXPECT_EQ(std::count(frame.begin() + 1, frame.end() - 1, kEtx), 0);
}

TEST(SimFrame, ReadingsFrameHasTheFieldsInOrder) {
    const Frame frame = BuildReadingsFrame(
        {512, 5,
         status::kSensorPresent | status::kFingerPresent | status::kBeat | status::kSearching},
        {72, 98, 15, option::kManualGain});
    ExpectFramed(frame);
    // status 0x4B plus the reserved bit 2: 0x4F; option 0x02 plus the reserved bit 6: 0x42
    EXPECT_EQ(Body(frame), "1051205\x4F"
                           "072098015\x42");
}

TEST(SimFrame, SettingsFrameHasTheFieldsInOrder) {
    const Frame frame = BuildSettingsFrame(
        {300, 10, status::kSensorPresent | status::kFingerPresent}, {15, 2, 750, '1', '3'});
    ExpectFramed(frame);
    // Sensor and finger alone make 0x03, which is ETX and would end the frame; the reserved bit 2
    // turns it into 0x07. After it come 015, 2, 0750, 1 and 3.
    EXPECT_EQ(Body(frame), "2030010\x07"
                           "015207501"
                           "3");
}

TEST(SimFrame, PlainTypesCarryOnlyTheCommonFields) {
    for (const FrameType type :
         {FrameType::Wave, FrameType::Extra3, FrameType::Extra4, FrameType::Extra5}) {
        const Frame frame = BuildPlainFrame(type, {4999, 0, 0});
        ExpectFramed(frame);
        // 1 type, 4 + 2 digits, 1 status byte and 10 zeros fill the 18 characters.
        EXPECT_EQ(Body(frame),
                  std::string(1, static_cast<char>(type)) + "499900\x04" + std::string(10, '0'));
    }
}

TEST(SimFrame, NumbersTooLargeForTheirFieldAreClamped) {
    const Frame frame = BuildSettingsFrame({123456, 100, 0}, {1000, 12, 20000, '9', '9'});
    // 123456 becomes 9999 and 100 becomes 99, so the digits do not wrap or push the later fields
    // along.
    EXPECT_EQ(Body(frame).substr(1, 6), "999999");
    EXPECT_EQ(Body(frame).substr(8, 8), "99999999");
}

// A raw 0x02 or 0x03 in the status or option byte would restart or end the frame on the line.
TEST(SimFrame, NoStatusOrOptionValueMakesAControlByte) {
    for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(value);
        // The same value goes into the status and the option byte, so both are tried with all 256
        // values.
        ExpectFramed(BuildReadingsFrame({0, 0, byte}, {0, 0, 0, byte}));
        ExpectFramed(BuildPlainFrame(FrameType::Wave, {0, 0, byte}));
    }
}
} // namespace
