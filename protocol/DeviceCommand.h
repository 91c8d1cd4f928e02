#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace protocol {

// The commands the module takes. Each is sent as STX, its five text characters, ETX; no reply.
enum class DeviceCommand {
    Averaging2,
    Averaging4,
    Averaging8,
    Averaging16,
    AutoGainOff,
    AutoGainOn,
    Call,
    Next,
    Stop,
};

inline constexpr std::size_t kCommandTextLength = 5;
inline constexpr std::size_t kCommandFrameLength = kCommandTextLength + 2;
using CommandFrame = std::array<std::uint8_t, kCommandFrameLength>;

// "2AVG0", "1MANU", ...
std::string_view CommandText(DeviceCommand command);
CommandFrame FrameOf(DeviceCommand command);
// The command whose text this is; nothing for any other text.
std::optional<DeviceCommand> CommandOfText(std::string_view text);

// The averaging command for a depth of 2, 4, 8 or 16; nothing for any other depth.
std::optional<DeviceCommand> AveragingCommand(unsigned depth);

// What a command sets on the module; a later command of the same setting replaces it.
enum class ModuleSetting { Averaging, Gain, None };
ModuleSetting SettingOf(DeviceCommand command);

} // namespace protocol
