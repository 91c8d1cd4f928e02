// Feeds arbitrary batches through the receiver core and checks it against a reference: a frame
// is decoded exactly where an STX is followed by 18 bytes that are neither STX nor ETX and then
// an ETX, and never otherwise; no state leaves its range.
#include "ByteQueueChannel.h"
#include "monitor/FrameReceiverCore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
using FrameBytes = std::array<std::uint8_t, FrameReceiver::kFrameDataLength>;

// Limits both numbers drawn for a batch. DrainStream empties the ring after each transfer, so the
// ring holds at most 1024 unread bytes here.
constexpr std::uint32_t kMaxRead = 1024;

// Aborts, so that the fuzzer reports the input that broke the rule and keeps it.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "receiver invariant broken: %s\n", what);
        std::abort();
    }
}

// Records what the receiver hands out for each frame. The three vectors grow together in
// PlotSample, so one index means the same frame in all of them. The state is held by reference and
// must outlive this object.
struct CheckingOutput final : FrameReceiver::FrameOutput {
    explicit CheckingOutput(const MonitorState& observed) : state(observed) {}

    void PlotSample(std::optional<std::uint32_t> sample) override {
        // ApplyFrame calls PlotSample while the frame is still in the accumulator, so length and
        // framer state can be checked against it here.
        Check(state.m_nFrameLen == FrameReceiver::kFrameDataLength,
              "decoded a frame not of 18 bytes");
        Check(state.m_bInFrame == 1, "decoded outside a frame");
        FrameBytes frame{};
        // Copied, because later frames are collected in the same accumulator.
        std::copy_n(state.m_abFrame.begin(), frame.size(), frame.begin());
        frames.push_back(frame);
        samples.push_back(sample);
        // Starts without a level; it stays so unless SetBarLevel follows, which makes a missing
        // call and an unwanted one both visible at the end.
        bars.emplace_back();
    }
    // Called at most once per frame, after its PlotSample.
    void SetBarLevel(std::uint8_t level) override { bars.back() = level; }

    const MonitorState& state;
    std::vector<FrameBytes> frames;
    std::vector<std::optional<std::uint32_t>> samples;
    std::vector<std::optional<std::uint8_t>> bars;
};

bool IsControl(std::uint8_t byte) {
    return byte == FrameReceiver::kStx || byte == FrameReceiver::kEtx;
}

// Looks at every position on its own and keeps no state, unlike the framer under test. With an STX
// at 0, another at 6 and an ETX at 25, position 0 fails because its body holds the second STX, and
// position 6 gives the frame.
std::vector<FrameBytes> ReferenceFrames(const std::vector<std::uint8_t>& stream) {
    std::vector<FrameBytes> frames;
    const std::size_t span = FrameReceiver::kFrameDataLength + 2;
    // Adding the span of 20 on the left keeps a stream shorter than one frame from wrapping the
    // unsigned size.
    for (std::size_t start = 0; start + span <= stream.size(); ++start) {
        const auto body = stream.begin() + static_cast<std::ptrdiff_t>(start) + 1;
        if (stream[start] == FrameReceiver::kStx &&
            stream[start + span - 1] == FrameReceiver::kEtx &&
            std::none_of(body, body + FrameReceiver::kFrameDataLength, IsControl)) {
            FrameBytes frame{};
            std::copy_n(body, frame.size(), frame.begin());
            frames.push_back(frame);
        }
    }
    return frames;
}

// A field is a number only when every character is a digit.
std::optional<std::uint32_t> ReferenceDigits(const FrameBytes& frame, unsigned position,
                                             unsigned count) {
    std::uint32_t value = 0;
    for (unsigned index = 0; index < count; ++index) {
        const std::uint8_t character = frame[position + index];
        if (character < '0' || character > '9') {
            // One wrong character voids the whole field; the digits before it do not count as a
            // smaller number.
            return std::nullopt;
        }
        // The fields read here have at most 4 digits, so the value stays within 9999.
        value = value * 10 + (character - 0x30u);
    }
    return value;
}

void CheckState(const MonitorState& state) {
    Check(state.m_nStreamCount == 0, "batch left bytes in the stream ring");
    // An index may equal the ring size: it is wrapped before its next use, not after it is
    // advanced.
    Check(state.m_nStreamIn <= kStreamRingSize && state.m_nStreamOut <= kStreamRingSize,
          "stream index out of range");
    Check(state.m_bInFrame <= 1, "framer state out of range");
    Check(state.m_nFrameLen <= FrameReceiver::kFrameDataLength + 1, "frame length over 19");
    Check((state.m_byStatus & FrameReceiver::kStatusDropped) == 0, "status keeps bit 7 or 2");
    Check(state.m_byFlagOk == 0 || state.m_byFlagOk == kMarkerSet, "flag marker out of range");
    // The count may rest at 10, since the frame after that resets it; the state is kept modulo the
    // four spinner texts.
    Check(state.m_nSpinCount <= 10 && state.m_nSpinState <= 3, "spinner out of range");
}
} // namespace

// Runs one input through a fresh state in batches. `stream` collects every byte put into the
// channel, so the frames can be compared with the reference over the whole input, including those
// split between batches.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto state = std::make_unique<MonitorState>();
    CheckingOutput output(*state);
    ByteQueueChannel channel;
    std::vector<std::uint8_t> stream;

    // Batches: the read's bytes come from the front of the input, their counts from its end.
    // A pass count below or above what was read leaves bytes for a later batch or finds none.
    while (input.remaining_bytes() > 0) {
        // Each round uses up input for its counts, so the loop ends even when the read size is 0.
        const auto readSize = input.ConsumeIntegralInRange<std::uint32_t>(0, kMaxRead);
        const auto passes = input.ConsumeIntegralInRange<std::uint32_t>(0, kMaxRead);
        // Near the end of the input this returns fewer bytes than asked for, so the code below
        // goes by the vector's own size.
        const std::vector<std::uint8_t> read = input.ConsumeBytes<std::uint8_t>(readSize);
        channel.bytes.insert(channel.bytes.end(), read.begin(), read.end());
        stream.insert(stream.end(), read.begin(), read.end());

        // Marks where this batch's frames begin, because the beat flag covers only one drain.
        const std::size_t before = output.frames.size();
        FrameReceiver::TransferStream(*state, channel, passes);
        const bool beat = FrameReceiver::DrainStream(*state, output);
        CheckState(*state);
        const bool anyBeat = std::any_of(
            output.frames.begin() + static_cast<std::ptrdiff_t>(before), output.frames.end(),
            [](const FrameBytes& frame) {
                return (frame[FrameReceiver::kStatusPosition] & FrameReceiver::kStatusBeat) != 0;
            });
        Check(beat == anyBeat, "beat flag differs from the frames of the batch");
    }
    // Passes what low pass counts left behind; otherwise the reference would see bytes that the
    // receiver never got.
    while (channel.HasData()) {
        FrameReceiver::TransferStream(*state, channel, kMaxRead);
        FrameReceiver::DrainStream(*state, output);
        CheckState(*state);
    }

    Check(output.frames == ReferenceFrames(stream), "frames differ from the reference framer");
    for (std::size_t index = 0; index < output.frames.size(); ++index) {
        const FrameBytes& frame = output.frames[index];
        Check(output.samples[index] == ReferenceDigits(frame, FrameReceiver::kWavePosition, 4),
              "wave sample");
        // Two digits give at most 99, so the narrowing loses nothing. A field without a number
        // must have left the level unset.
        const auto bar = ReferenceDigits(frame, FrameReceiver::kBarPosition, 2);
        Check(
            output.bars[index] ==
                (bar ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*bar)) : std::nullopt),
            "bar level");
    }
    return 0;
}
