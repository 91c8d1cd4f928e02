/*
 * Passes each event of a connection to the registered observers through Tell, one after another.
 * Beside the list it keeps one flag: LinkLost sets it, the next Frame turns it into a single
 * LinkRestored, and an open or a close clears it.
 */
#include "comm/ConnectionFanOut.h"

#include <algorithm>

void ConnectionFanOut::Add(ConnectionObserver* observer) {
    // The pointer is borrowed, so an observer must be removed before it is destroyed; one added
    // twice is told twice.
    m_observers.push_back(observer);
}

void ConnectionFanOut::Remove(ConnectionObserver* observer) {
    std::erase(m_observers, observer);
}

void ConnectionFanOut::Opened(Clock::time_point at) {
    m_linkLost = false;
    Tell([&](ConnectionObserver& observer) { observer.ConnectionOpened(at); });
}

void ConnectionFanOut::Closed(Clock::time_point at) {
    m_linkLost = false;
    Tell([&](ConnectionObserver& observer) { observer.ConnectionClosed(at); });
}

void ConnectionFanOut::Read(std::span<const std::uint8_t> bytes, Clock::time_point arrival) {
    Tell([&](ConnectionObserver& observer) { observer.Read(bytes, arrival); });
}

void ConnectionFanOut::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    if (m_linkLost) {
        m_linkLost = false;
        Tell([&](ConnectionObserver& observer) { observer.LinkRestored(arrival); });
    }
    Tell([&](ConnectionObserver& observer) { observer.Frame(frame, arrival); });
}

void ConnectionFanOut::Command(protocol::DeviceCommand command, Clock::time_point sent) {
    Tell([&](ConnectionObserver& observer) { observer.Command(command, sent); });
}

void ConnectionFanOut::LinkLost(Clock::time_point at) {
    m_linkLost = true;
    Tell([&](ConnectionObserver& observer) { observer.LinkLost(at); });
}
