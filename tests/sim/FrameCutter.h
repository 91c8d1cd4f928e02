#pragma once

#include "tools/sim/SimFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Cuts device frames out of a byte stream the way the monitor does, for checking what the
// simulator sends. Frames come back as the 18 bytes between STX and ETX.
class FrameCutter {
public:
    std::optional<std::string> Feed(std::uint8_t byte) {
        if (byte == sim::kStx) {
            m_inFrame = true;
            m_body.clear();
            return std::nullopt;
        }
        if (!m_inFrame) {
            return std::nullopt;
        }
        if (byte == sim::kEtx) {
            m_inFrame = false;
            if (m_body.size() == sim::kFrameBodySize) {
                return m_body;
            }
            return std::nullopt;
        }
        m_body.push_back(static_cast<char>(byte));
        if (m_body.size() > sim::kFrameBodySize) {
            m_inFrame = false;
        }
        return std::nullopt;
    }

private:
    bool m_inFrame = false;
    std::string m_body;
};

inline unsigned Digits(const std::string& body, std::size_t position, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value * 10 + static_cast<unsigned>(body[position + i] - '0');
    }
    return value;
}
