#pragma once

#include "protocol/DecodedFrame.h"
#include "protocol/DeviceCommand.h"

#include <chrono>
#include <cstdint>
#include <span>

// What a connection to the module sees, for whatever follows it beside the window (the trends,
// the recording). Every call comes on the event thread and must not wait for anything.
class ConnectionObserver {
public:
    using Clock = std::chrono::steady_clock;

    virtual void ConnectionOpened(Clock::time_point at) = 0;
    virtual void ConnectionClosed(Clock::time_point at) = 0;
    // The bytes of one read from the port, as they were read.
    virtual void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) = 0;
    // A frame as the module sent it, decoded once for every observer.
    virtual void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) = 0;
    virtual void Command(protocol::DeviceCommand command, Clock::time_point sent) = 0;
    // The link watchdog declared the open link lost (the window shows "Err")...
    virtual void LinkLost(Clock::time_point at) = 0;
    // ...and a frame came again; told just before that frame.
    virtual void LinkRestored(Clock::time_point at) = 0;

protected:
    ~ConnectionObserver() = default;
};
