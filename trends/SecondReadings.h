#pragma once

#include <cstdint>
#include <optional>

// One second of a connection as the trends see it: the valid readings of that second (none
// where it had none) and what the link and the sensor reported.
struct SecondReadings {
    double seconds = 0.0; // since the connection was opened
    std::optional<int> spo2;
    std::optional<int> pulse;
    std::optional<double> pi;
    std::optional<std::uint8_t> status; // the module's status byte, when a frame came
    bool linkLost = false;
};
