/*
 * Turns the 18 body bytes of a frame into typed values, and narrows those to the readings that may
 * be used. The type byte chooses how the bytes from position 8 on are read; a frame of another
 * type keeps only the wave, bar and status values common to all. The validity step works on the
 * decoded frame and needs its status. No state is held between calls.
 */
#include "protocol/DecodedFrame.h"

namespace protocol {

namespace {
constexpr unsigned kDepthOfCodeZero = 2;
constexpr unsigned kLargestDepth = 16;
constexpr std::uint8_t kLastCodeBelowLargest = '2';

std::optional<std::uint32_t> Field(std::span<const std::uint8_t, kFrameDataLength> body,
                                   unsigned position, unsigned count) {
    return DecodeDigits(body.subspan(position, count));
}
} // namespace

// Builds the number from the left: "072" goes 0, 7, 72. One bad character voids the whole field,
// while an empty field gives 0. Up to nine digits fit in 32 bits; a longer field could wrap.
std::optional<std::uint32_t> DecodeDigits(std::span<const std::uint8_t> field) {
    std::uint32_t value = 0;
    for (const std::uint8_t character : field) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(character - '0');
    }
    return value;
}

DecodedFrame DecodeFrameBody(std::span<const std::uint8_t, kFrameDataLength> body) {
    DecodedFrame frame;
    frame.type = body[kTypePosition];
    frame.pleth = Field(body, kWavePosition, kWaveDigits);
    frame.bar = Field(body, kBarPosition, kBarDigits);
    frame.status = KeptStatus(body[kStatusPosition]);
    // The beat bit is not among those cleared, so it can be read from the kept status.
    frame.beat = (frame.status & kStatusBeat) != 0;
    if (frame.type == kTypeReadings) {
        frame.readings = DecodedFrame::Readings{
            Field(body, kPulseRatePosition, kReadingDigits),
            Field(body, kSpo2Position, kReadingDigits),
            Field(body, kPiPosition, kReadingDigits),
            body[kOptionPosition],
        };
    } else if (frame.type == kTypeSettings) {
        frame.settings = DecodedFrame::Settings{
            Field(body, kWaveGainPosition, kWaveGainDigits),
            body[kAveragePosition],
            Field(body, kRrIntervalPosition, kRrIntervalDigits),
            ModuleVersion{body[kVersionPosition], body[kVersionPosition + 1]},
        };
    }
    return frame;
}

std::optional<std::uint32_t> ValidValue(std::optional<std::uint32_t> value) {
    if (value && !IsValidReading(*value)) {
        return std::nullopt;
    }
    return value;
}

ValidReadings ValidReadingsOf(const DecodedFrame& frame) {
    // Numbers that decoded well are still withheld when either the sensor or the finger bit is
    // clear; the empty result has no value in its three fields.
    if (!frame.readings || !ReadingsShown(frame.status)) {
        return {};
    }
    return {ValidValue(frame.readings->pulseRate), ValidValue(frame.readings->spo2),
            ValidValue(frame.readings->pi)};
}

std::optional<unsigned> AveragingDepth(std::uint8_t code) {
    if (code < '0' || code > '9') {
        return std::nullopt;
    }
    if (code > kLastCodeBelowLargest) {
        return kLargestDepth;
    }
    // Each code doubles the depth: '0' gives 2, '1' gives 2 << 1 = 4, '2' gives 2 << 2 = 8. Higher
    // digits have returned above, so the shift never exceeds 2.
    return kDepthOfCodeZero << (code - '0');
}

std::string VersionText(ModuleVersion version) {
    std::string text{static_cast<char>(version.major), '.', static_cast<char>(version.minor)};
    // The module's side formats it as a C string: a NUL character ends it.
    return text.substr(0, text.find('\0'));
}

} // namespace protocol
