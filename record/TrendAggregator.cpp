/*
 * Gathers frames into one open second, m_current, and returns the seconds that later frames or the
 * passing time have closed. Seconds only move forward and none is skipped, so a gap yields seconds
 * without readings.
 */
#include "record/TrendAggregator.h"

namespace {
std::uint32_t SecondOf(std::chrono::microseconds time) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(time).count());
}
} // namespace

void TrendAggregator::CloseSecondsBefore(std::uint32_t second, std::vector<TrendSecond>& done) {
    // With second 2 open, a frame at 5.2 s returns 2, 3 and 4 and opens 5. A time in an earlier
    // second closes nothing, so that frame's readings join the open one.
    while (m_current.second < second) {
        done.push_back(m_current);
        const std::uint32_t next = m_current.second + 1;
        m_current = TrendSecond();
        m_current.second = next;
    }
}

std::vector<TrendSecond> TrendAggregator::Add(const FrameRow& row) {
    std::vector<TrendSecond> done;
    CloseSecondsBefore(SecondOf(row.time), done);
    if (row.spo2) {
        m_current.spo2 = row.spo2;
    }
    if (row.pulse) {
        m_current.pulse = row.pulse;
    }
    if (row.pi) {
        m_current.pi = row.pi;
    }
    m_current.status = row.status;
    return done;
}

std::vector<TrendSecond> TrendAggregator::Until(std::chrono::microseconds time) {
    std::vector<TrendSecond> done;
    CloseSecondsBefore(SecondOf(time), done);
    return done;
}

std::vector<TrendSecond> TrendAggregator::Finish(std::chrono::microseconds end) {
    std::vector<TrendSecond> done;
    // The + 1 also closes the second that holds the end: 7.3 s returns up to second 7.
    CloseSecondsBefore(SecondOf(end) + 1, done);
    return done;
}
