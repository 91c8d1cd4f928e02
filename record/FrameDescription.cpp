/*
 * Copies a decoded frame's plain fields into a FrameRow and passes the readings through the
 * protocol helpers, which decide what counts as valid.
 */
#include "record/FrameDescription.h"

#include <QString>

namespace {
constexpr std::uint32_t kGainBits = 0xFF; // the window keeps the gain's low 8 bits
} // namespace

FrameRow DescribeFrame(const protocol::DecodedFrame& frame) {
    FrameRow row;
    row.type = frame.type;
    row.pleth = frame.pleth;
    row.bar = frame.bar;
    row.status = frame.status;
    row.beat = frame.beat;
    const protocol::ValidReadings readings = protocol::ValidReadingsOf(frame);
    row.pulse = readings.pulseRate;
    row.spo2 = readings.spo2;
    row.pi = readings.pi;
    if (const auto& settings = frame.settings) {
        // The status gates only the gain and the RR interval; averaging and version are filled
        // whenever the frame carries settings.
        if (protocol::ReadingsShown(frame.status)) {
            if (settings->waveGain) {
                // A gain of 0x123 is kept as 0x23.
                row.waveGain = *settings->waveGain & kGainBits;
            }
            row.rr = protocol::ValidValue(settings->rrInterval);
        }
        row.averaging = protocol::AveragingDepth(settings->averagingCode);
        row.version = QString::fromLatin1(protocol::VersionText(settings->version)).toStdString();
    }
    return row;
}
