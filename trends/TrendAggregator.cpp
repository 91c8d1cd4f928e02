/*
 * Holds one open second in m_current and hands it out once a later time shows that it is over.
 * Add, Until and Finish all close seconds through CloseSecondsBefore, so a second is returned by
 * just one of them, whichever comes first.
 */
#include "trends/TrendAggregator.h"

namespace {
std::uint32_t SecondOf(std::chrono::microseconds time) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(time).count());
}
} // namespace

void TrendAggregator::CloseSecondsBefore(std::uint32_t second, std::vector<TrendSecond>& done) {
    // With second 5 open, a call with 8 returns 5, 6 and 7, the last two empty, and leaves 8 open.
    while (m_current.second < second) {
        done.push_back(m_current);
        const std::uint32_t next = m_current.second + 1;
        m_current = TrendSecond();
        m_current.second = next;
    }
}

std::vector<TrendSecond> TrendAggregator::Add(std::chrono::microseconds time,
                                              const protocol::DecodedFrame& frame) {
    std::vector<TrendSecond> done;
    // Closing comes first, so that the frame's readings land in its own second and not in an
    // earlier one.
    CloseSecondsBefore(SecondOf(time), done);
    const protocol::ValidReadings readings = protocol::ValidReadingsOf(frame);
    const auto keep = [](std::optional<int>& kept, std::optional<std::uint32_t> reading) {
        if (reading) {
            kept = static_cast<int>(*reading);
        }
    };
    keep(m_current.spo2, readings.spo2);
    keep(m_current.pulse, readings.pulseRate);
    keep(m_current.pi, readings.pi);
    m_current.status = frame.status;
    return done;
}

std::vector<TrendSecond> TrendAggregator::Until(std::chrono::microseconds time) {
    std::vector<TrendSecond> done;
    CloseSecondsBefore(SecondOf(time), done);
    return done;
}

std::vector<TrendSecond> TrendAggregator::Finish(std::chrono::microseconds end) {
    std::vector<TrendSecond> done;
    // The + 1 closes the second that holds the end as well: an end at 7.4 s also returns second 7.
    CloseSecondsBefore(SecondOf(end) + 1, done);
    return done;
}
