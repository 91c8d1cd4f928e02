#pragma once

#include "FrameRow.h"
#include "MonitorState.h"

#include <string>

// What the window shows of the frame that the receiver core has just decoded: `state` as
// DecodeFrame left it, with the frame's bytes in m_abFrame. Fields the frame does not carry,
// and readings the window shows as no reading, have no value. Frame index and time are the
// caller's.
FrameRow DescribeFrame(const MonitorState& state);

// The window's status text for a status byte (without blinking).
std::string StatusText(std::uint8_t status);
