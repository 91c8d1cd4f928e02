#include "FrameReceiverCore.h"

#include <array>
#include <cstdio>

namespace FrameReceiver {

namespace {
// Frames with one of these types turn the spinner; the others do not.
constexpr std::uint8_t kFirstSpinnerType = '0';
constexpr std::uint8_t kLastSpinnerType = '3';
// Counted frames between two spinner steps.
constexpr std::uint8_t kSpinnerInterval = 10;

const std::array<QString, 4>& SpinnerTexts() {
    static const std::array<QString, 4> texts{QStringLiteral("-"), QStringLiteral("|"),
                                              QStringLiteral("+"), QStringLiteral("*")};
    return texts;
}
} // namespace

void StoreStreamByte(MonitorState& state, std::uint8_t byte) {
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
    std::uint32_t value = 0;
    for (unsigned index = position; index < position + count; ++index) {
        const std::uint8_t character = state.m_abFrame[index];
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(character - '0');
    }
    return value;
}

QString AveragingText(std::uint8_t code) {
    if (code < '0' || code > '9') {
        return {};
    }
    switch (code - '0') {
    case 0:
        return QStringLiteral("2T");
    case 1:
        return QStringLiteral("4T");
    case 2:
        return QStringLiteral("8T");
    default:
        return QStringLiteral("16T");
    }
}

QString VersionText(std::uint8_t major, std::uint8_t minor) {
    // Formatted as a C string, so a NUL character ends the text as it would on the module's side.
    std::array<char, 4> text{};
    std::snprintf(text.data(), text.size(), "%c.%c", major, minor);
    return QString::fromLatin1(text.data());
}

void CountSpinnerFrame(MonitorState& state, std::uint8_t type) {
    if (type < kFirstSpinnerType || type > kLastSpinnerType) {
        return;
    }
    if (g_nSpinCount < kSpinnerInterval) {
        ++g_nSpinCount;
        return;
    }
    g_nSpinCount = 0;
    const auto& texts = SpinnerTexts();
    state.m_strRxStatus = texts[g_nSpinState % texts.size()];
    g_nSpinState = static_cast<std::uint8_t>((g_nSpinState + 1) % texts.size());
}

bool DecodeFrame(MonitorState& state, FrameOutput& output) {
    state.m_nIdleTicks = 0;
    state.m_nLinkLost = 0;

    const std::uint8_t type = state.m_abFrame[kTypePosition];
    output.PlotSample(DecodeDigits(state, kWavePosition, 4));
    if (const auto bar = DecodeDigits(state, kBarPosition, 2)) {
        output.SetBarLevel(static_cast<std::uint8_t>(*bar));
    }

    state.m_byStatus = state.m_abFrame[kStatusPosition] & ~kStatusDropped;
    const bool beat = (state.m_byStatus & kStatusBeat) != 0;

    if (type == kTypeReadings) {
        // A field without a value is stored as no reading.
        state.m_nPulseRate = DecodeDigits(state, kPulseRatePosition, 3).value_or(kNoReading);
        state.m_nSpo2 = DecodeDigits(state, kSpo2Position, 3).value_or(kNoReading);
        state.m_nPi = DecodeDigits(state, kPiPosition, 3).value_or(kNoReading);
        state.m_byOption = state.m_abFrame[kOptionPosition];
        const bool autoGainOff = (state.m_byOption & kOptionAutoGainOff) != 0;
        state.m_bAutoGainOff = autoGainOff ? 1 : 0;
        state.m_bAutoGainOn = autoGainOff ? 0 : 1;
        state.m_byFlagOk = (state.m_byOption & kOptionFlagOk) != 0 ? kMarkerSet : 0;
    } else if (type == kTypeSettings) {
        const auto gain = DecodeDigits(state, kWaveGainPosition, 3);
        state.m_byWaveGain = static_cast<std::uint8_t>(gain.value_or(0));
        state.m_bNoWaveGain = gain ? 0 : 1;
        state.m_strAverage = AveragingText(state.m_abFrame[kAveragePosition]);
        state.m_nRrInterval = DecodeDigits(state, kRrIntervalPosition, 4).value_or(kNoReading);
        state.m_strVersion =
            VersionText(state.m_abFrame[kVersionPosition], state.m_abFrame[kVersionPosition + 1]);
    }

    CountSpinnerFrame(state, type);
    output.FrameDecoded(state);
    return beat;
}

bool DrainStream(MonitorState& state, FrameOutput& output) {
    bool beat = false;
    while (state.m_nStreamCount != 0) {
        FeedFramer(state, ReadStreamByte(state),
                   [&] { beat = DecodeFrame(state, output) || beat; });
    }
    return beat;
}

} // namespace FrameReceiver
