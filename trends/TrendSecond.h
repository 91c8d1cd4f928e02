#pragma once

#include <cstdint>
#include <optional>

// One second of a connection: the last valid reading of each kind in that second (none where it
// had none), the status byte of its last frame, and whether the link was lost. trend.csv holds
// these seconds, and the trends are fed with them.
struct TrendSecond {
    std::uint32_t second = 0;           // whole seconds since the connection opened
    std::optional<int> spo2;            // percent
    std::optional<int> pulse;           // beats a minute
    std::optional<int> pi;              // tenths of a percent
    std::optional<std::uint8_t> status; // no frame came in that second when empty
    bool linkLost = false;              // the link watchdog had declared the link lost
    bool operator==(const TrendSecond&) const = default;
};
