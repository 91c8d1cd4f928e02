#pragma once

#include <chrono>
#include <cstdint>

namespace protocol {

// The module's serial line: 38400 baud, 8 data bits, no parity, one stop bit.
struct LineSettings {
    std::uint32_t baudRate = 38400;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;   // none
    std::uint8_t stopBits = 0; // one
};
inline constexpr LineSettings kModuleLine{};

// The readings refresh; the link watchdog counts in its ticks.
inline constexpr std::chrono::milliseconds kRefreshPeriod{100};
// Ticks without a frame at which the readings stop updating; one tick later the link is lost.
inline constexpr std::uint32_t kIdleTicksSilent = 5;

} // namespace protocol
