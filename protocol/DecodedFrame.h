#pragma once

#include "protocol/FrameLayout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace protocol {

// The module's version characters, major then minor.
struct ModuleVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    bool operator==(const ModuleVersion&) const = default;
};

// One frame as the module sent it. A numeric field holding a character other than '0' to '9'
// carries no value. Readings come only in readings frames, settings only in settings frames.
struct DecodedFrame {
    struct Readings {
        std::optional<std::uint32_t> pulseRate; // beats a minute
        std::optional<std::uint32_t> spo2;      // percent
        std::optional<std::uint32_t> pi;        // tenths of a percent
        std::uint8_t option = 0;                // the option bits
        bool operator==(const Readings&) const = default;
    };
    struct Settings {
        std::optional<std::uint32_t> waveGain;   // tenths, as sent (three digits)
        std::uint8_t averagingCode = 0;          // one digit character
        std::optional<std::uint32_t> rrInterval; // as sent (four digits)
        ModuleVersion version;
        bool operator==(const Settings&) const = default;
    };

    std::uint8_t type = 0;              // the type character
    std::optional<std::uint32_t> pleth; // wave sample
    std::optional<std::uint32_t> bar;   // bar graph level
    std::uint8_t status = 0;            // as kept: bits 7 and 2 cleared
    bool beat = false;
    std::optional<Readings> readings;
    std::optional<Settings> settings;
    bool operator==(const DecodedFrame&) const = default;
};

// The readings of a frame that are valid: those of a readings frame while the sensor and the
// finger are in place, each below the module's no-reading value.
struct ValidReadings {
    std::optional<std::uint32_t> pulseRate;
    std::optional<std::uint32_t> spo2;
    std::optional<std::uint32_t> pi;
};
ValidReadings ValidReadingsOf(const DecodedFrame& frame);
// The value when there is one and it is below the no-reading value.
std::optional<std::uint32_t> ValidValue(std::optional<std::uint32_t> value);

// A decimal field; nothing when a character is not a digit.
std::optional<std::uint32_t> DecodeDigits(std::span<const std::uint8_t> field);

// Decodes the 18 bytes between STX and ETX.
DecodedFrame DecodeFrameBody(std::span<const std::uint8_t, kFrameDataLength> body);

// The averaging depth an averaging code selects: '0' 2, '1' 4, '2' 8, any other digit 16;
// nothing for a character that is not a digit.
std::optional<unsigned> AveragingDepth(std::uint8_t code);

// "major.minor" as the module's two characters, in Latin-1; a NUL character ends the text.
std::string VersionText(ModuleVersion version);

} // namespace protocol
