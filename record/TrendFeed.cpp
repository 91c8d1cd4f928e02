/*
 * Passes each ended second to the trend core and the core's events to the followers. Frames and a
 * timer both close seconds through the aggregator, so a silent link still produces them; Feed
 * marks them with the link state and Tell hands out the resulting events. Frames and ticks count
 * only between ConnectionOpened and ConnectionClosed.
 */
#include "record/TrendFeed.h"

#include <algorithm>

TrendFeed::TrendFeed(TrendCore& core) : m_core(core) {
    m_tick.setInterval(kTickPeriod);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Advance(Clock::now()); });
}

void TrendFeed::ConnectionOpened(Clock::time_point at) {
    m_opened = at;
    m_open = true;
    m_linkLost = false;
    m_aggregator = {};
    m_secondsFed = 0;
    m_core.Restart();
    m_tick.start();
}

void TrendFeed::ConnectionClosed(Clock::time_point at) {
    if (!m_open) {
        return;
    }
    m_tick.stop();
    // The last seconds have to reach the core before it finishes, as feeding them brings
    // m_secondsFed up to the final count.
    Feed(m_aggregator.Finish(Since(at)));
    Tell(m_core.Finish(m_secondsFed));
    m_open = false;
}

void TrendFeed::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    if (!m_open) {
        return;
    }
    // The seconds this frame closes went by without it: still lost if the link was.
    Feed(m_aggregator.Add(Since(arrival), frame));
    m_linkLost = false;
}

void TrendFeed::LinkLost(Clock::time_point) {
    m_linkLost = true;
}

void TrendFeed::Advance(Clock::time_point now) {
    if (m_open) {
        // At 3.6 s this closes up to second 2, since 3.6 - 0.5 = 3.1; at 3.4 s second 2 stays
        // open.
        Feed(m_aggregator.Until(Since(now - kLateFrames)));
    }
}

std::chrono::microseconds TrendFeed::Since(Clock::time_point at) const {
    // Just after opening, Advance asks for a time before m_opened; it counts as zero, so no second
    // closes.
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(at - m_opened),
                    std::chrono::microseconds::zero());
}

void TrendFeed::Feed(std::vector<TrendSecond> seconds) {
    for (TrendSecond& second : seconds) {
        second.linkLost = m_linkLost;
        m_secondsFed = second.second + 1;
        Tell(m_core.Feed(second));
    }
}

void TrendFeed::SetEventHandler(const void* follower, EventHandler handler) {
    // Removing first keeps one handler per follower; a handler set again moves to the end of the
    // order.
    std::erase_if(m_onEvent, [follower](const auto& kept) { return kept.first == follower; });
    if (handler) {
        m_onEvent.emplace_back(follower, std::move(handler));
    }
}

void TrendFeed::Tell(const std::vector<TrendEvent>& events) const {
    for (const TrendEvent& event : events) {
        for (const auto& [follower, handler] : m_onEvent) {
            handler(event, m_opened);
        }
    }
}
