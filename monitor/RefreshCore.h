#pragma once

#include "MonitorState.h"

#include <QString>

#include <cstdint>

// Ticks without an accepted frame at which the readings stop updating; one tick later the
// link is latched as lost.
inline constexpr std::uint32_t kIdleTicksSilent = 5;
// Bits of the status byte that select the status text; the first two are set while the sensor
// and the finger are in place.
inline constexpr std::uint8_t kStatusSensorOk = 0x01;
inline constexpr std::uint8_t kStatusFingerOk = 0x02;
inline constexpr std::uint8_t kStatusMoving = 0x10;
inline constexpr std::uint8_t kStatusNoPulse = 0x20;
inline constexpr std::uint8_t kStatusSearching = 0x40;

// Readings at or above this value are not valid and show in their no-reading form ("---" for
// SpO2 and pulse rate, "--.--" for PI, "----" for the RR interval).
inline constexpr std::uint32_t kReadingLimit = 0x9999;

// One refresh tick on the state: the link watchdog, the blink generator and the reading and
// status texts. `connected` tells whether a port is open. Returns whether the tick wants one
// writing data exchange (an updating tick or the latch).
bool RefreshTick(MonitorState& state, bool connected);

QString FormatReading(std::uint32_t value);
QString FormatWaveGain(std::uint8_t gain);
QString FormatPi(std::uint32_t pi);
QString FormatRrInterval(std::uint32_t interval);
