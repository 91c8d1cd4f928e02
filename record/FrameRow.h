#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What one decoded frame showed, as frames.csv holds it. A field without a value is one the
// frame does not carry, or one the window shows as no reading.
struct FrameRow {
    std::uint64_t frame = 0;            // index since the connection opened, from 0
    std::chrono::microseconds time{};   // arrival since the connection opened
    std::uint8_t type = 0;              // the type character
    std::optional<std::uint32_t> pleth; // wave sample
    std::optional<std::uint32_t> bar;   // bar graph level
    std::uint8_t status = 0;            // status byte as kept (bits 7 and 2 cleared)
    bool beat = false;
    std::optional<std::uint32_t> spo2;      // percent
    std::optional<std::uint32_t> pulse;     // beats a minute
    std::optional<std::uint32_t> pi;        // tenths of a percent
    std::optional<std::uint32_t> waveGain;  // tenths
    std::optional<std::uint32_t> averaging; // depth: 2, 4, 8 or 16
    std::optional<std::uint32_t> rr;        // RR interval
    std::optional<std::string> version;     // "major.minor", UTF-8
};
