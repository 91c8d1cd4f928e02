#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Commands the module accepts: STX, five ASCII characters, ETX.
namespace sim {

enum class Command {
    Average2,
    Average4,
    Average8,
    Average16,
    ManualGain,
    AutoGain,
    Call,
    Next,
    Stop,
};

inline constexpr std::size_t kCommandTextSize = 5;

std::string_view CommandText(Command command);

// Cuts commands out of the received byte stream. Bytes outside a frame, frames of another
// length and unknown texts are dropped; an STX inside a frame starts it over.
class CommandParser {
public:
    std::optional<Command> Feed(std::uint8_t byte);

private:
    bool m_inFrame = false;
    std::size_t m_length = 0;
    std::array<char, kCommandTextSize> m_text{};
};

} // namespace sim
