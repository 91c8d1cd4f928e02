#include "record/FrameDescription.h"

#include <QString>

namespace {
constexpr std::uint32_t kGainBits = 0xFF; // the window keeps the gain's low 8 bits

std::optional<std::uint32_t> Reading(std::optional<std::uint32_t> value) {
    if (value && !protocol::IsValidReading(*value)) {
        return std::nullopt;
    }
    return value;
}
} // namespace

FrameRow DescribeFrame(const protocol::DecodedFrame& frame) {
    FrameRow row;
    row.type = frame.type;
    row.pleth = frame.pleth;
    row.bar = frame.bar;
    row.status = frame.status;
    row.beat = frame.beat;
    const bool shown = protocol::ReadingsShown(frame.status);
    if (frame.readings && shown) {
        row.pulse = Reading(frame.readings->pulseRate);
        row.spo2 = Reading(frame.readings->spo2);
        row.pi = Reading(frame.readings->pi);
    } else if (const auto& settings = frame.settings) {
        if (shown) {
            if (settings->waveGain) {
                row.waveGain = *settings->waveGain & kGainBits;
            }
            row.rr = Reading(settings->rrInterval);
        }
        row.averaging = protocol::AveragingDepth(settings->averagingCode);
        row.version = QString::fromLatin1(protocol::VersionText(settings->version)).toStdString();
    }
    return row;
}
