#pragma once

#include "monitor/MonitorState.h"

#include "protocol/DecodedFrame.h"
#include "protocol/Framer.h"

#include <QString>

#include <cstdint>
#include <optional>

// The window's receiver on its plain state: the stream ring, the framer on the window's frame
// accumulator, and what a decoded frame changes in the state. It runs without a window (tests,
// fuzzer, benchmark).
namespace FrameReceiver {

// The frame format's names, as the receiver uses them.
using namespace protocol;

// What the window does with each accepted frame at once, before the batch ends. A frame whose
// wave field holds no number still steps the trace, at its previous height; one whose bar field
// holds no number leaves the bar graph where it is.
class FrameOutput {
public:
    virtual void PlotSample(std::optional<std::uint32_t> sample) = 0;
    virtual void SetBarLevel(std::uint8_t level) = 0;
    // The frame has been applied to the state.
    virtual void FrameDecoded(const DecodedFrame& /*frame*/) {}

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

// A decimal field of m_abFrame; nothing when a character is not a digit '0'..'9' (the field
// then carries no value).
std::optional<std::uint32_t> DecodeDigits(const MonitorState& state, unsigned position,
                                          unsigned count);

// Applies a frame to the state and the output, in the window's order: the watchdog is reset,
// the trace steps, the bar graph moves, then status, the fields of its type and the spinner.
void ApplyFrame(MonitorState& state, const DecodedFrame& frame, FrameOutput& output);

// Decodes the frame in m_abFrame, applies it and hands it to the output; returns true on a beat.
bool DecodeFrame(MonitorState& state, FrameOutput& output);

// Frames every byte left in the stream ring; returns true when any frame carried a beat.
bool DrainStream(MonitorState& state, FrameOutput& output);

// Text of an averaging depth: "2T", "4T", "8T", "16T"; empty when there is none.
QString AveragingText(std::optional<unsigned> depth);
// Counts a frame of type '0' to '3' for the RX STATUS spinner and steps it every eleventh.
void CountSpinnerFrame(MonitorState& state, std::uint8_t type);

} // namespace FrameReceiver
