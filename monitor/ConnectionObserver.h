#pragma once

#include "MonitorState.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

// What the window's connection sees, for whatever watches it beside the window (the
// recording). Every call comes on the event thread and must not wait for anything.
class ConnectionObserver {
public:
    using Clock = std::chrono::steady_clock;

    virtual void ConnectionOpened(Clock::time_point at) = 0;
    virtual void ConnectionClosed(Clock::time_point at) = 0;
    // The bytes of one read from the port, as they were read.
    virtual void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) = 0;
    // A frame the receiver core has just decoded into `state`.
    virtual void Frame(const MonitorState& state, Clock::time_point arrival) = 0;
    virtual void Command(std::string_view text, Clock::time_point sent) = 0;
    // The watchdog latched while the port was open (the window shows "Err").
    virtual void LinkLost(Clock::time_point at) = 0;

protected:
    ~ConnectionObserver() = default;
};
