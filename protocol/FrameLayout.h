#pragma once

#include <cstdint>

// The module's frames on the serial line: STX, 18 body bytes, ETX. Numeric fields are decimal
// digit characters; the status and option bytes are bit fields.
namespace protocol {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint32_t kFrameDataLength = 18;

// Body positions, counted from the first byte after STX, and field widths.
inline constexpr unsigned kTypePosition = 0;
inline constexpr unsigned kWavePosition = 1;
inline constexpr unsigned kWaveDigits = 4;
inline constexpr unsigned kBarPosition = 5;
inline constexpr unsigned kBarDigits = 2;
inline constexpr unsigned kStatusPosition = 7;
// Readings frames.
inline constexpr unsigned kPulseRatePosition = 8;
inline constexpr unsigned kSpo2Position = 11;
inline constexpr unsigned kPiPosition = 14;
inline constexpr unsigned kReadingDigits = 3;
inline constexpr unsigned kOptionPosition = 17;
// Settings frames.
inline constexpr unsigned kWaveGainPosition = 8;
inline constexpr unsigned kWaveGainDigits = 3;
inline constexpr unsigned kAveragePosition = 11;
inline constexpr unsigned kRrIntervalPosition = 12;
inline constexpr unsigned kRrIntervalDigits = 4;
inline constexpr unsigned kVersionPosition = 16;

inline constexpr std::uint8_t kTypeReadings = '1';
inline constexpr std::uint8_t kTypeSettings = '2';

// Status bits. Bit 3 is a heart beat; bits 7 and 2 are never kept.
inline constexpr std::uint8_t kStatusSensorOk = 0x01;
inline constexpr std::uint8_t kStatusFingerOk = 0x02;
inline constexpr std::uint8_t kStatusBeat = 0x08;
inline constexpr std::uint8_t kStatusMoving = 0x10;
inline constexpr std::uint8_t kStatusNoPulse = 0x20;
inline constexpr std::uint8_t kStatusSearching = 0x40;
inline constexpr std::uint8_t kStatusDropped = 0x80 | 0x04;

// Option bits of a readings frame.
inline constexpr std::uint8_t kOptionAutoGainOff = 0x02;
inline constexpr std::uint8_t kOptionFlagOk = 0x20;

// A reading held before the first readings frame, and where a field held no number.
inline constexpr std::uint32_t kNoReading = 0xFFFF;
// Readings at or above this value are not valid: the module's own "no reading".
inline constexpr std::uint32_t kReadingLimit = 0x9999;

constexpr bool IsValidReading(std::uint32_t value) {
    return value < kReadingLimit;
}

// The status byte as it is kept: bits 7 and 2 cleared.
constexpr std::uint8_t KeptStatus(std::uint8_t received) {
    return static_cast<std::uint8_t>(received & ~kStatusDropped);
}

// The readings mean something only while the sensor and the finger are in place.
constexpr bool ReadingsShown(std::uint8_t status) {
    return (status & kStatusSensorOk) != 0 && (status & kStatusFingerOk) != 0;
}

} // namespace protocol
