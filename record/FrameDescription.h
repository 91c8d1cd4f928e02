#pragma once

#include "record/FrameRow.h"

#include "protocol/DecodedFrame.h"

// What the window shows of a frame, as frames.csv holds it: fields the frame does not carry,
// and readings the window shows as no reading, have no value. Frame index and time are the
// caller's.
FrameRow DescribeFrame(const protocol::DecodedFrame& frame);
