#pragma once

#include "monitor/MonitorState.h"

#include "protocol/FrameLayout.h"
#include "protocol/LineSettings.h"

#include <QString>

#include <cstdint>

using protocol::kIdleTicksSilent;
using protocol::kReadingLimit;
using protocol::kStatusFingerOk;
using protocol::kStatusMoving;
using protocol::kStatusNoPulse;
using protocol::kStatusSearching;
using protocol::kStatusSensorOk;
using protocol::ReadingsShown;

// One refresh tick on the state: the link watchdog, the blink generator and the reading and
// status texts. `connected` tells whether a port is open. Returns whether the tick wants one
// writing data exchange (an updating tick or the latch).
bool RefreshTick(MonitorState& state, bool connected);

// The status text a status byte selects, without blinking.
QString StatusText(std::uint8_t status);

QString FormatReading(std::uint32_t value);
QString FormatWaveGain(std::uint8_t gain);
QString FormatPi(std::uint32_t pi);
QString FormatRrInterval(std::uint32_t interval);
