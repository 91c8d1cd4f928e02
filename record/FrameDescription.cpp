#include "FrameDescription.h"

#include "FrameReceiverCore.h"
#include "RefreshCore.h"

namespace {
constexpr std::uint32_t kGainBits = 0xFF;  // the window keeps the gain's low 8 bits

bool ReadingsShown(std::uint8_t status) {
    return (status & kStatusSensorOk) != 0 && (status & kStatusFingerOk) != 0;
}

std::optional<std::uint32_t> Reading(std::optional<std::uint32_t> value) {
    if (value && *value >= kReadingLimit) {
        return std::nullopt;
    }
    return value;
}

// The depth of the window's averaging text ("16T" is 16).
std::optional<std::uint32_t> AveragingDepth(std::uint8_t code) {
    const QString text = FrameReceiver::AveragingText(code);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text.chopped(1).toUInt();
}
} // namespace

std::string StatusText(std::uint8_t status) {
    if ((status & kStatusSensorOk) == 0) {
        return "Sensor open";
    }
    if ((status & kStatusFingerOk) == 0) {
        return "Finger open";
    }
    if (status & kStatusMoving) {
        return "Moving err";
    }
    if (status & kStatusNoPulse) {
        return "Not Pulse";
    }
    if (status & kStatusSearching) {
        return "Searching..";
    }
    return "Normal";
}

FrameRow DescribeFrame(const MonitorState& state) {
    using namespace FrameReceiver;
    const auto& frame = state.m_abFrame;
    FrameRow row;
    row.type = frame[kTypePosition];
    row.pleth = DecodeDigits(state, kWavePosition, 4);
    row.bar = DecodeDigits(state, kBarPosition, 2);
    row.status = state.m_byStatus;
    row.beat = (state.m_byStatus & kStatusBeat) != 0;
    const bool shown = ReadingsShown(state.m_byStatus);
    if (row.type == kTypeReadings && shown) {
        row.pulse = Reading(DecodeDigits(state, kPulseRatePosition, 3));
        row.spo2 = Reading(DecodeDigits(state, kSpo2Position, 3));
        row.pi = Reading(DecodeDigits(state, kPiPosition, 3));
    } else if (row.type == kTypeSettings) {
        if (shown) {
            if (const auto gain = DecodeDigits(state, kWaveGainPosition, 3)) {
                row.waveGain = *gain & kGainBits;
            }
            row.rr = Reading(DecodeDigits(state, kRrIntervalPosition, 4));
        }
        row.averaging = AveragingDepth(frame[kAveragePosition]);
        row.version = VersionText(frame[kVersionPosition], frame[kVersionPosition + 1]).toStdString();
    }
    return row;
}
