#pragma once

#include "MonitorState.h"

#include <QString>

#include <cstdint>
#include <optional>

// The module's frames: STX, 18 bytes, ETX. Everything here works on plain state, so the
// framing and decoding run without a window (tests, fuzzer, benchmark).
namespace FrameReceiver {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint32_t kFrameDataLength = 18;

// Frame layout: positions counted from the first byte after STX.
inline constexpr unsigned kTypePosition = 0;
inline constexpr unsigned kWavePosition = 1;
inline constexpr unsigned kBarPosition = 5;
inline constexpr unsigned kStatusPosition = 7;
inline constexpr unsigned kPulseRatePosition = 8;
inline constexpr unsigned kSpo2Position = 11;
inline constexpr unsigned kPiPosition = 14;
inline constexpr unsigned kOptionPosition = 17;
inline constexpr unsigned kWaveGainPosition = 8;
inline constexpr unsigned kAveragePosition = 11;
inline constexpr unsigned kRrIntervalPosition = 12;
inline constexpr unsigned kVersionPosition = 16;

inline constexpr std::uint8_t kTypeReadings = '1';
inline constexpr std::uint8_t kTypeSettings = '2';

// Status bits: bit 3 is a heart beat; bits 7 and 2 are never kept.
inline constexpr std::uint8_t kStatusBeat = 0x08;
inline constexpr std::uint8_t kStatusDropped = 0x80 | 0x04;
// Option bits of a readings frame.
inline constexpr std::uint8_t kOptionAutoGainOff = 0x02;
inline constexpr std::uint8_t kOptionFlagOk = 0x20;

// What the window does with each accepted frame at once, before the batch ends. A frame whose
// wave field holds no number still steps the trace, at its previous height; one whose bar field
// holds no number leaves the bar graph where it is.
class FrameOutput {
public:
    virtual void PlotSample(std::optional<std::uint32_t> sample) = 0;
    virtual void SetBarLevel(std::uint8_t level) = 0;
    // The frame is decoded into the state, every field of it.
    virtual void FrameDecoded(const MonitorState& /*state*/) {}

protected:
    ~FrameOutput() = default;
};

// For decoding without a window: nothing is drawn.
class NoDrawingOutput final : public FrameOutput {
public:
    void PlotSample(std::optional<std::uint32_t>) override {}
    void SetBarLevel(std::uint8_t) override {}
};

// Appends one byte to the stream ring.
void StoreStreamByte(MonitorState& state, std::uint8_t byte);
// Takes the next unread byte from the stream ring; only while m_nStreamCount is not 0.
std::uint8_t ReadStreamByte(MonitorState& state);

// Moves bytes from the channel's ring into the stream ring: exactly `passes` passes, each
// moving one byte if the channel holds one, so bytes beyond the count stay in the channel.
template <class Channel>
void TransferStream(MonitorState& state, Channel& channel, std::uint32_t passes) {
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        if (channel.HasData()) {
            StoreStreamByte(state, channel.GetByte());
        }
    }
}

// Feeds one byte to the framer; `decode` runs for every frame of exactly 18 bytes, while
// m_abFrame holds them and m_nFrameLen is 18.
template <class Decode> void FeedFramer(MonitorState& state, std::uint8_t byte, Decode&& decode) {
    if (state.m_bInFrame == 0) {
        if (byte == kStx) {
            state.m_nFrameLen = 0;
            state.m_bInFrame = 1;
        }
        return;
    }
    if (byte == kStx) {
        state.m_nFrameLen = 0;
    } else if (byte == kEtx) {
        if (state.m_nFrameLen == kFrameDataLength) {
            decode();
        }
        state.m_nFrameLen = 0;
        state.m_bInFrame = 0;
    } else if (state.m_nFrameLen < kFrameDataLength) {
        state.m_abFrame[state.m_nFrameLen] = byte;
        ++state.m_nFrameLen;
    } else {
        // A nineteenth data byte: the frame is too long and dropped.
        state.m_abFrame[kFrameDataLength] = byte;
        state.m_nFrameLen = kFrameDataLength + 1;
        state.m_bInFrame = 0;
    }
}

// Decimal field of `count` characters at `position` of m_abFrame; nothing when a character is
// not a digit '0'..'9' (the field then carries no value).
std::optional<std::uint32_t> DecodeDigits(const MonitorState& state, unsigned position,
                                          unsigned count);

// Decodes the frame in m_abFrame into the state and the output; returns true on a beat.
bool DecodeFrame(MonitorState& state, FrameOutput& output);

// Frames every byte left in the stream ring; returns true when any frame carried a beat.
bool DrainStream(MonitorState& state, FrameOutput& output);

// Text of the averaging code character of a settings frame; empty for a non-digit.
QString AveragingText(std::uint8_t code);
// Module version "major.minor" from its two characters.
QString VersionText(std::uint8_t major, std::uint8_t minor);
// Counts a frame of type '0' to '3' for the RX STATUS spinner and steps it every eleventh.
void CountSpinnerFrame(MonitorState& state, std::uint8_t type);

} // namespace FrameReceiver
