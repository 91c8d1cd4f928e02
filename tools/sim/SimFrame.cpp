/*
 * Builds the fixed-size frames the simulated module sends. Each builder starts from a common frame
 * with its markers, type, wave, bar and status in place, then overwrites the type's own fields.
 * Positions count from the first body byte, and the two Put helpers add the one that skips STX.
 */
#include "tools/sim/SimFrame.h"

#include <algorithm>

namespace sim {
namespace {
constexpr std::size_t kTypePosition = 0;
constexpr std::size_t kWavePosition = 1;
constexpr std::size_t kBarPosition = 5;
constexpr std::size_t kStatusPosition = 7;
constexpr std::size_t kFieldsPosition = 8;

// Writes value as `count` decimal digits at body position `position`, clamped to fit.
void PutDigits(Frame& frame, std::size_t position, std::size_t count, unsigned value) {
    // Ends as ten to the power of `count`: three digits give 1000, so 1234 is written as 999.
    unsigned largest = 1;
    for (std::size_t i = 0; i < count; ++i) {
        largest *= 10;
    }
    value = std::min(value, largest - 1);
    // Fills from the last digit back, which pads with zeros: 72 in three digits becomes "072".
    for (std::size_t i = count; i > 0; --i) {
        frame[1 + position + i - 1] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    }
}

void PutByte(Frame& frame, std::size_t position, std::uint8_t byte) {
    frame[1 + position] = byte;
}

Frame StartFrame(FrameType type, const CommonFields& common) {
    Frame frame{};
    frame.front() = kStx;
    frame.back() = kEtx;
    // Body bytes that no builder sets later stay the character '0', not a zero byte.
    std::fill(frame.begin() + 1, frame.end() - 1, static_cast<std::uint8_t>('0'));
    PutByte(frame, kTypePosition, static_cast<std::uint8_t>(type));
    PutDigits(frame, kWavePosition, 4, common.wave);
    PutDigits(frame, kBarPosition, 2, common.bar);
    // Sensor and finger together are 0x03, the ETX value; the reserved bit makes it 0x07.
    PutByte(frame, kStatusPosition, common.status | status::kReserved);
    return frame;
}
} // namespace

Frame BuildPlainFrame(FrameType type, const CommonFields& common) {
    return StartFrame(type, common);
}

Frame BuildReadingsFrame(const CommonFields& common, const Readings& readings) {
    Frame frame = StartFrame(FrameType::Readings, common);
    PutDigits(frame, kFieldsPosition, 3, readings.pulseRate);
    PutDigits(frame, kFieldsPosition + 3, 3, readings.spo2);
    PutDigits(frame, kFieldsPosition + 6, 3, readings.piTenths);
    // Manual gain alone is 0x02, the STX value, and goes out as 0x42.
    PutByte(frame, kFieldsPosition + 9, readings.option | option::kReserved);
    return frame;
}

Frame BuildSettingsFrame(const CommonFields& common, const Settings& settings) {
    Frame frame = StartFrame(FrameType::Settings, common);
    PutDigits(frame, kFieldsPosition, 3, settings.waveGainTenths);
    PutDigits(frame, kFieldsPosition + 3, 1, settings.averageCode);
    PutDigits(frame, kFieldsPosition + 4, 4, settings.rrInterval);
    // Version characters are copied as they are, without the digit conversion or clamping of the
    // numbers.
    PutByte(frame, kFieldsPosition + 8, static_cast<std::uint8_t>(settings.versionMajor));
    PutByte(frame, kFieldsPosition + 9, static_cast<std::uint8_t>(settings.versionMinor));
    return frame;
}

} // namespace sim
