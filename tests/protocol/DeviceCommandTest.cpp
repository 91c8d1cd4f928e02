/*
 * Pins down the table of device commands: the bytes each one puts on the line, its text and the
 * module setting it belongs to. The first test takes each command to its text and back, so the two
 * lookups must stay each other's inverse. The second goes from an averaging depth to its command.
 */
#include "protocol/DeviceCommand.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using protocol::DeviceCommand;

TEST(DeviceCommand, EachCommandIsSevenBytesOnTheLine) {
    struct Case {
        DeviceCommand command;
        protocol::CommandFrame bytes;
        protocol::ModuleSetting setting;
    };
    using protocol::ModuleSetting;
    // Each frame is 0x02, five bytes, then 0x03. The four averaging frames differ only in the
    // sixth byte, 0x30 to 0x33.
    const std::vector<Case> cases{
        {DeviceCommand::Averaging2,
         {0x02, 0x32, 0x41, 0x56, 0x47, 0x30, 0x03},
         ModuleSetting::Averaging},
        {DeviceCommand::Averaging4,
         {0x02, 0x32, 0x41, 0x56, 0x47, 0x31, 0x03},
         ModuleSetting::Averaging},
        {DeviceCommand::Averaging8,
         {0x02, 0x32, 0x41, 0x56, 0x47, 0x32, 0x03},
         ModuleSetting::Averaging},
        {DeviceCommand::Averaging16,
         {0x02, 0x32, 0x41, 0x56, 0x47, 0x33, 0x03},
         ModuleSetting::Averaging},
        {DeviceCommand::AutoGainOff,
         {0x02, 0x31, 0x4D, 0x41, 0x4E, 0x55, 0x03},
         ModuleSetting::Gain},
        {DeviceCommand::AutoGainOn,
         {0x02, 0x30, 0x41, 0x55, 0x54, 0x4F, 0x03},
         ModuleSetting::Gain},
        {DeviceCommand::Call, {0x02, 0x37, 0x43, 0x41, 0x4C, 0x4C, 0x03}, ModuleSetting::None},
        {DeviceCommand::Next, {0x02, 0x38, 0x4E, 0x45, 0x58, 0x54, 0x03}, ModuleSetting::None},
        {DeviceCommand::Stop, {0x02, 0x39, 0x53, 0x54, 0x4F, 0x50, 0x03}, ModuleSetting::None},
    };
    for (const Case& c : cases) {
        const std::string_view text = protocol::CommandText(c.command);
        SCOPED_TRACE(text);
        EXPECT_EQ(protocol::FrameOf(c.command), c.bytes);
        EXPECT_EQ(protocol::CommandOfText(text), c.command);
        EXPECT_EQ(protocol::SettingOf(c.command), c.setting);
    }
    // Looks like an averaging command but is none, so the lookup answers nullopt and not the
    // nearest match.
    EXPECT_EQ(protocol::CommandOfText("2AVG4"), std::nullopt);
}

TEST(DeviceCommand, AveragingCommandOfADepth) {
    EXPECT_EQ(protocol::AveragingCommand(2), DeviceCommand::Averaging2);
    EXPECT_EQ(protocol::AveragingCommand(16), DeviceCommand::Averaging16);
    // Depths are matched exactly, never rounded: 3 lies between two valid depths and 32 is twice
    // the largest.
    for (const unsigned depth : {0u, 1u, 3u, 32u}) {
        EXPECT_EQ(protocol::AveragingCommand(depth), std::nullopt) << depth;
    }
}

} // namespace
