#pragma once

#include "comm/ConnectionObserver.h"
#include "trends/TrendAggregator.h"
#include "trends/TrendCore.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Feeds the trends of a connection, on the event thread: gathers each second's valid readings
// as trend.csv does and hands every second to the trend core once it has ended, the seconds of
// a silent link too. The core starts over at OPEN and finishes at CLOSE.
class TrendFeed final : public ConnectionObserver {
public:
    using Clock = ConnectionObserver::Clock;
    // Told of every event the core gives, with the time its connection opened.
    using EventHandler = std::function<void(const TrendEvent& event, Clock::time_point opened)>;

    // While connected, the seconds that frames do not close are closed this often...
    static constexpr std::chrono::milliseconds kTickPeriod{250};
    // ...once this long has passed since their end, so a frame read just before it still counts.
    static constexpr std::chrono::milliseconds kLateFrames{500};

    explicit TrendFeed(TrendCore& core);
    TrendFeed(const TrendFeed&) = delete;
    TrendFeed& operator=(const TrendFeed&) = delete;

    // Each follower of the feed has one handler, told in the order the followers came; a null
    // handler takes the follower's away.
    void SetEventHandler(const void* follower, EventHandler handler);
    TrendCore& Core() const { return m_core; }

    void ConnectionOpened(Clock::time_point at) override;
    void ConnectionClosed(Clock::time_point at) override;
    void Read(std::span<const std::uint8_t>, Clock::time_point) override {}
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) override;
    void Command(protocol::DeviceCommand, Clock::time_point) override {}
    void LinkLost(Clock::time_point at) override;
    // The frame that follows clears the loss once it has closed the seconds before it.
    void LinkRestored(Clock::time_point) override {}

    // Hands over the seconds that ended at least kLateFrames before `now`.
    void Advance(Clock::time_point now);

private:
    std::chrono::microseconds Since(Clock::time_point at) const;
    void Feed(std::vector<TrendSecond> seconds);
    void Tell(const std::vector<TrendEvent>& events) const;

    TrendCore& m_core;
    std::vector<std::pair<const void*, EventHandler>> m_onEvent;
    TrendAggregator m_aggregator;
    QTimer m_tick;
    Clock::time_point m_opened;
    bool m_open = false;
    bool m_linkLost = false;
    std::uint32_t m_secondsFed = 0;
};
