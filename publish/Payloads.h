#pragma once

#include "trends/TrendSecond.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The JSON payloads the publisher sends; a reading that is not valid is null.
namespace publish {

using WallTime = std::chrono::system_clock::time_point;

struct Identity {
    std::string program;
    std::string version;
    std::string device;
};

// UTC, ISO 8601 with milliseconds: 2026-12-16T18:44:56.123Z.
QString IsoUtc(WallTime time);

// state: "online", "link-lost" or "offline".
QByteArray StatusPayload(const char* state, const Identity& identity, WallTime since);
// One second's readings, from `time` on; RR from the last settings frame, in ms.
QByteArray NumericsPayload(const TrendSecond& second, std::optional<std::uint32_t> rrMs,
                           WallTime time);
QByteArray PlethPayload(WallTime first, double rate, std::uint64_t sequence,
                        std::span<const std::uint32_t> samples);
// kind: as events.csv has it ("desat3", "raise:spo2-low"...), or "link-lost", "link-restored",
// "sensor-off", "sensor-on", "finger-off", "finger-on".
QByteArray EventPayload(WallTime time, double seconds, const QString& kind,
                        std::optional<double> value, const QString& text);

} // namespace publish
