/*
 * Maps commands to their five-character texts and back. The parser takes one byte per call,
 * collects a frame's text between calls and yields a command only on the ETX that completes a
 * known one.
 */
#include "tools/sim/SimCommand.h"

#include "tools/sim/SimFrame.h"

#include <utility>

namespace sim {
namespace {
constexpr std::array<std::pair<Command, std::string_view>, 9> kCommands{{
    {Command::Average2, "2AVG0"},
    {Command::Average4, "2AVG1"},
    {Command::Average8, "2AVG2"},
    {Command::Average16, "2AVG3"},
    {Command::ManualGain, "1MANU"},
    {Command::AutoGain, "0AUTO"},
    {Command::Call, "7CALL"},
    {Command::Next, "8NEXT"},
    {Command::Stop, "9STOP"},
}};
} // namespace

std::string_view CommandText(Command command) {
    for (const auto& [known, text] : kCommands) {
        if (known == command) {
            return text;
        }
    }
    return {};
}

std::optional<Command> CommandParser::Feed(std::uint8_t byte) {
    if (byte == kStx) {
        m_inFrame = true;
        m_length = 0;
        return std::nullopt;
    }
    if (!m_inFrame) {
        return std::nullopt;
    }
    if (byte == kEtx) {
        m_inFrame = false;
        if (m_length != kCommandTextSize) {
            return std::nullopt;
        }
        // The buffer is not cleared between frames, but the length check above ensures that all
        // five characters came from this one.
        const std::string_view text(m_text.data(), m_text.size());
        for (const auto& [command, known] : kCommands) {
            if (known == text) {
                return command;
            }
        }
        return std::nullopt;
    }
    // A sixth character abandons the frame, which keeps the write below inside the array; what
    // follows is ignored until the next STX.
    if (m_length == kCommandTextSize) {
        m_inFrame = false;
        return std::nullopt;
    }
    m_text[m_length++] = static_cast<char>(byte);
    return std::nullopt;
}

} // namespace sim
