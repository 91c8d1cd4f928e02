#pragma once

#include "monitor/FrameReceiverCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Device bytes as text: an 18-character body becomes STX, the body, ETX.
inline std::string Framed(std::string_view body) {
    return std::string(1, '\x02') + std::string(body) + std::string(1, '\x03');
}

// Records what the window would be asked to do per frame, and how long the frame was then.
// A step without a sample (the wave field held no number) is counted apart.
struct RecordingOutput final : FrameReceiver::FrameOutput {
    explicit RecordingOutput(const MonitorState& observed) : state(observed) {}

    void PlotSample(std::optional<std::uint32_t> sample) override {
        if (sample) {
            samples.push_back(*sample);
        } else {
            ++stepsWithoutSample;
        }
        frameLengths.push_back(state.m_nFrameLen);
    }
    void SetBarLevel(std::uint8_t level) override { bars.push_back(level); }

    const MonitorState& state;
    std::vector<std::uint32_t> samples;
    int stepsWithoutSample = 0;
    std::vector<std::uint32_t> frameLengths;
    std::vector<std::uint8_t> bars;
};

// The receiver core on a fresh state.
class ReceiverCoreTest : public ::testing::Test {
protected:
    // One receive batch without a window: the bytes go through the stream ring and the framer.
    bool Receive(std::string_view bytes) {
        for (const char byte : bytes) {
            FrameReceiver::StoreStreamByte(state, static_cast<std::uint8_t>(byte));
        }
        return FrameReceiver::DrainStream(state, output);
    }

    // Decodes one 18-byte body directly.
    bool Decode(std::string_view body) {
        std::copy(body.begin(), body.end(), state.m_abFrame.begin());
        return FrameReceiver::DecodeFrame(state, output);
    }

    std::unique_ptr<MonitorState> statePtr = std::make_unique<MonitorState>();
    MonitorState& state = *statePtr;
    RecordingOutput output{state};
};
