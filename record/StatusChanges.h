#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The status annotations of a recording: the window's status text, each time a frame's status
// byte changes it.
class StatusChanges {
public:
    // The new text when this frame's status changes it, else nothing.
    std::optional<std::string> Next(std::uint8_t status);

private:
    std::optional<std::uint8_t> m_status; // of the last frame
    std::string m_text;
};
