/*
 * Maps the module's commands to their text, their wire frame and the setting they change. One
 * constant table serves the lookups in both directions, so a text and its command cannot drift
 * apart. Building a frame goes through the same table and only adds the framing bytes.
 */
#include "protocol/DeviceCommand.h"

#include "protocol/FrameLayout.h"

#include <algorithm>

namespace protocol {

namespace {
struct CommandEntry {
    DeviceCommand command;
    std::string_view text;
    ModuleSetting setting;
};

// A text must have exactly five characters: a longer one would overrun the frame's closing byte, a
// shorter one would leave zero bytes before it.
constexpr std::array kCommands{
    CommandEntry{DeviceCommand::Averaging2, "2AVG0", ModuleSetting::Averaging},
    CommandEntry{DeviceCommand::Averaging4, "2AVG1", ModuleSetting::Averaging},
    CommandEntry{DeviceCommand::Averaging8, "2AVG2", ModuleSetting::Averaging},
    CommandEntry{DeviceCommand::Averaging16, "2AVG3", ModuleSetting::Averaging},
    CommandEntry{DeviceCommand::AutoGainOff, "1MANU", ModuleSetting::Gain},
    CommandEntry{DeviceCommand::AutoGainOn, "0AUTO", ModuleSetting::Gain},
    CommandEntry{DeviceCommand::Call, "7CALL", ModuleSetting::None},
    CommandEntry{DeviceCommand::Next, "8NEXT", ModuleSetting::None},
    CommandEntry{DeviceCommand::Stop, "9STOP", ModuleSetting::None},
};

// The search result is dereferenced without a test for the end, so each DeviceCommand value needs
// its row in the table.
const CommandEntry& EntryOf(DeviceCommand command) {
    return *std::find_if(kCommands.begin(), kCommands.end(),
                         [command](const CommandEntry& entry) { return entry.command == command; });
}
} // namespace

std::string_view CommandText(DeviceCommand command) {
    return EntryOf(command).text;
}

CommandFrame FrameOf(DeviceCommand command) {
    CommandFrame frame{};
    frame.front() = kStx;
    const std::string_view text = CommandText(command);
    // The text fills positions 1 to 5 of the seven bytes: Averaging2 becomes 0x02, '2', 'A', 'V',
    // 'G', '0', 0x03.
    std::copy(text.begin(), text.end(), frame.begin() + 1);
    frame.back() = kEtx;
    return frame;
}

std::optional<DeviceCommand> CommandOfText(std::string_view text) {
    for (const CommandEntry& entry : kCommands) {
        // The match is exact, including case and length.
        if (entry.text == text) {
            return entry.command;
        }
    }
    return std::nullopt;
}

std::optional<DeviceCommand> AveragingCommand(unsigned depth) {
    switch (depth) {
    case 2:
        return DeviceCommand::Averaging2;
    case 4:
        return DeviceCommand::Averaging4;
    case 8:
        return DeviceCommand::Averaging8;
    case 16:
        return DeviceCommand::Averaging16;
    default:
        return std::nullopt;
    }
}

ModuleSetting SettingOf(DeviceCommand command) {
    return EntryOf(command).setting;
}

} // namespace protocol
