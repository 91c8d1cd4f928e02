#pragma once

#include <cstdint>
#include <optional>

// One second of a recording: the last valid reading of each kind in that second. A field
// without a value had no valid reading in that second.
struct TrendSecond {
    std::uint32_t second = 0;           // whole seconds since the connection opened
    std::optional<std::uint32_t> spo2;  // percent
    std::optional<std::uint32_t> pulse; // beats a minute
    std::optional<std::uint32_t> pi;    // tenths of a percent
    std::optional<std::uint8_t> status; // status byte of the last frame of that second
};
