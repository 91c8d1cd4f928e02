#pragma once

#include "comm/ConnectionObserver.h"

#include <vector>

// What one connection tells the observers that follow it, in the order they were added, so one
// observer can rely on another having seen a call first. It keeps the link's state, so every
// observer is told of a restored link once, before the first frame after the loss.
class ConnectionFanOut final {
public:
    using Clock = ConnectionObserver::Clock;

    void Add(ConnectionObserver* observer);
    void Remove(ConnectionObserver* observer);
    // Nothing needs to be gathered for no one.
    bool Empty() const { return m_observers.empty(); }

    void Opened(Clock::time_point at);
    void Closed(Clock::time_point at);
    void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival);
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival);
    void Command(protocol::DeviceCommand command, Clock::time_point sent);
    void LinkLost(Clock::time_point at);

private:
    template <class Call> void Tell(Call&& call) const {
        for (ConnectionObserver* observer : m_observers) {
            call(*observer);
        }
    }

    std::vector<ConnectionObserver*> m_observers;
    bool m_linkLost = false;
};
