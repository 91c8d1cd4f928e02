/*
 * Passes each connection event to the observers one after another, on the caller's thread. The
 * list holds plain pointers and owns none of them, so an observer must be removed before it is
 * destroyed. An observer must not add or remove one from inside a call, because changing the
 * vector would invalidate the loop that is running over it.
 */
#include "ConnectionFanOut.h"

#include <algorithm>

void ConnectionFanOut::Add(ConnectionObserver* observer) {
    m_observers.push_back(observer);
}

void ConnectionFanOut::Remove(ConnectionObserver* observer) {
    std::erase(m_observers, observer);
}

void ConnectionFanOut::ConnectionOpened(Clock::time_point at) {
    for (ConnectionObserver* observer : m_observers) {
        observer->ConnectionOpened(at);
    }
}

void ConnectionFanOut::ConnectionClosed(Clock::time_point at) {
    for (ConnectionObserver* observer : m_observers) {
        observer->ConnectionClosed(at);
    }
}

void ConnectionFanOut::Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) {
    for (ConnectionObserver* observer : m_observers) {
        observer->Read(bytes, arrival);
    }
}

void ConnectionFanOut::Frame(const MonitorState& state, Clock::time_point arrival) {
    for (ConnectionObserver* observer : m_observers) {
        observer->Frame(state, arrival);
    }
}

void ConnectionFanOut::Command(std::string_view text, Clock::time_point sent) {
    for (ConnectionObserver* observer : m_observers) {
        observer->Command(text, sent);
    }
}

void ConnectionFanOut::LinkLost(Clock::time_point at) {
    for (ConnectionObserver* observer : m_observers) {
        observer->LinkLost(at);
    }
}
