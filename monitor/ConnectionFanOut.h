#pragma once

#include "ConnectionObserver.h"

#include <vector>

// Passes what the window's connection sees on to several observers, in the order they were
// added, so one observer can rely on another having seen a call first.
class ConnectionFanOut final : public ConnectionObserver {
public:
    void Add(ConnectionObserver* observer);
    void Remove(ConnectionObserver* observer);
    bool Empty() const { return m_observers.empty(); }

    void ConnectionOpened(Clock::time_point at) override;
    void ConnectionClosed(Clock::time_point at) override;
    void Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) override;
    void Frame(const MonitorState& state, Clock::time_point arrival) override;
    void Command(std::string_view text, Clock::time_point sent) override;
    void LinkLost(Clock::time_point at) override;

private:
    std::vector<ConnectionObserver*> m_observers;
};
