#pragma once

#include "protocol/FrameLayout.h"

#include <array>
#include <cstdint>

namespace protocol {

// The framer's state where no window holds it: inside a frame or not, the body bytes so far.
struct FramerState {
    std::uint8_t m_bInFrame = 0;
    std::uint32_t m_nFrameLen = 0;
    std::array<std::uint8_t, kFrameDataLength + 1> m_abFrame{};
};

// Feeds one byte to the framer held in `state` (any type with the members of FramerState);
// `decode` runs for every frame of exactly 18 bytes, while m_abFrame holds them. STX and ETX
// are never data: wherever they come, they restart or end a frame.
template <class State, class Decode>
void FeedFramer(State& state, std::uint8_t byte, Decode&& decode) {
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
        // A nineteenth body byte: the frame is too long and dropped.
        state.m_abFrame[kFrameDataLength] = byte;
        state.m_nFrameLen = kFrameDataLength + 1;
        state.m_bInFrame = 0;
    }
}

} // namespace protocol
