/*
 * Takes received bytes out of the stream ring, has the framer cut them into frames and writes what
 * they say into the monitor state. DrainStream feeds the framer byte by byte, and an accepted
 * frame goes through DecodeFrame to ApplyFrame, which updates state and output. Ring and framer
 * progress live in the state, so a frame split between two batches is finished by the later one.
 */
#include "monitor/FrameReceiverCore.h"

#include <array>

namespace FrameReceiver {

namespace {
// Frames with one of these types turn the spinner; the others do not.
constexpr std::uint8_t kFirstSpinnerType = '0';
constexpr std::uint8_t kLastSpinnerType = '3';
// Counted frames between two spinner steps.
constexpr std::uint8_t kSpinnerInterval = 10;
// The window keeps the gain's low 8 bits.
constexpr std::uint32_t kGainBits = 0xFF;

const std::array<QString, 4>& SpinnerTexts() {
    static const std::array<QString, 4> texts{QStringLiteral("-"), QStringLiteral("|"),
                                              QStringLiteral("+"), QStringLiteral("*")};
    return texts;
}
} // namespace

void StoreStreamByte(MonitorState& state, std::uint8_t byte) {
    // Wrapped before use: after the last slot the index rests at kStreamRingSize, and the next
    // byte goes to slot 0. The caller keeps the unread count within the ring size.
    state.m_nStreamIn %= kStreamRingSize;
    ++state.m_nStreamCount;
    state.m_abStream[state.m_nStreamIn] = byte;
    ++state.m_nStreamIn;
}

std::uint8_t ReadStreamByte(MonitorState& state) {
    state.m_nStreamOut %= kStreamRingSize;
    --state.m_nStreamCount;
    const std::uint8_t byte = state.m_abStream[state.m_nStreamOut];
    ++state.m_nStreamOut;
    return byte;
}

std::optional<std::uint32_t> DecodeDigits(const MonitorState& state, unsigned position,
                                          unsigned count) {
    return protocol::DecodeDigits(std::span(state.m_abFrame).subspan(position, count));
}

QString AveragingText(std::optional<unsigned> depth) {
    return depth ? QString::number(*depth) + u'T' : QString();
}

// Ten frames are only counted; the eleventh clears the count and steps the spinner.
void CountSpinnerFrame(MonitorState& state, std::uint8_t type) {
    if (type < kFirstSpinnerType || type > kLastSpinnerType) {
        return;
    }
    if (state.m_nSpinCount < kSpinnerInterval) {
        ++state.m_nSpinCount;
        return;
    }
    state.m_nSpinCount = 0;
    const auto& texts = SpinnerTexts();
    // The text is taken before the state advances, so from state 0 the steps show "-", "|", "+",
    // "*" and then "-" again.
    state.m_strRxStatus = texts[state.m_nSpinState % texts.size()];
    state.m_nSpinState = static_cast<std::uint8_t>((state.m_nSpinState + 1) % texts.size());
}

void ApplyFrame(MonitorState& state, const DecodedFrame& frame, FrameOutput& output) {
    // Any accepted frame, whatever its type, shows that the link is alive.
    state.m_nIdleTicks = 0;
    state.m_nLinkLost = 0;

    output.PlotSample(frame.pleth);
    if (frame.bar) {
        output.SetBarLevel(static_cast<std::uint8_t>(*frame.bar));
    }
    state.m_byStatus = frame.status;

    if (const auto& readings = frame.readings) {
        // A field without a value is stored as no reading.
        state.m_nPulseRate = readings->pulseRate.value_or(kNoReading);
        state.m_nSpo2 = readings->spo2.value_or(kNoReading);
        state.m_nPi = readings->pi.value_or(kNoReading);
        state.m_byOption = readings->option;
        // Two check boxes show this one bit, so both members are set and are always opposite.
        const bool autoGainOff = (state.m_byOption & kOptionAutoGainOff) != 0;
        state.m_bAutoGainOff = autoGainOff ? 1 : 0;
        state.m_bAutoGainOn = autoGainOff ? 0 : 1;
        state.m_byFlagOk = (state.m_byOption & kOptionFlagOk) != 0 ? kMarkerSet : 0;
    } else if (const auto& settings = frame.settings) {
        // A missing gain is stored as 0, and m_bNoWaveGain tells it from a real 0. A gain of 300
        // would be kept as 44.
        state.m_byWaveGain = static_cast<std::uint8_t>(settings->waveGain.value_or(0) & kGainBits);
        state.m_bNoWaveGain = settings->waveGain ? 0 : 1;
        state.m_strAverage = AveragingText(AveragingDepth(settings->averagingCode));
        state.m_nRrInterval = settings->rrInterval.value_or(kNoReading);
        state.m_strVersion = QString::fromLatin1(VersionText(settings->version));
    }

    CountSpinnerFrame(state, frame.type);
}

bool DecodeFrame(MonitorState& state, FrameOutput& output) {
    const DecodedFrame frame = DecodeFrameBody(
        std::span<const std::uint8_t, kFrameDataLength>(state.m_abFrame.data(), kFrameDataLength));
    ApplyFrame(state, frame, output);
    output.FrameDecoded(frame);
    return frame.beat;
}

bool DrainStream(MonitorState& state, FrameOutput& output) {
    bool beat = false;
    while (state.m_nStreamCount != 0) {
        // DecodeFrame stands left of the "||" so that it runs for every frame; the other way
        // round, frames after a beat would be skipped.
        FeedFramer(state, ReadStreamByte(state),
                   [&] { beat = DecodeFrame(state, output) || beat; });
    }
    return beat;
}

} // namespace FrameReceiver
