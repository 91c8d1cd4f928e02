#include "record/FrameRateEstimate.h"

#include <algorithm>
#include <cmath>

namespace {
// A rate is not settled on less than this much time, whatever the reads.
constexpr std::chrono::seconds kShortestSpan{2};
} // namespace

void FrameRateEstimate::Add(std::chrono::microseconds arrival) {
    if (!m_firstArrival) {
        m_firstArrival = arrival;
        m_lastArrival = arrival;
    }
    if (arrival <= *m_firstArrival) {
        ++m_firstReadFrames;
        m_largestRead = std::max(m_largestRead, m_firstReadFrames);
        return;
    }
    m_readFrames = arrival == m_lastArrival ? m_readFrames + 1 : 1;
    m_largestRead = std::max(m_largestRead, m_readFrames);
    m_lastArrival = arrival;
    ++m_framesAfterFirstRead;
    if (m_settled || m_lastArrival - *m_firstArrival < kShortestSpan) {
        return;
    }
    const double seconds = std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count();
    const double rate = Rate();
    const double error = static_cast<double>(m_largestRead + 1) / seconds;
    const long low = std::lround(rate - error);
    if (low >= 1 && low == std::lround(rate + error)) {
        m_settled = static_cast<int>(std::min<long>(low, kMaximumRate));
    }
}

double FrameRateEstimate::Rate() const {
    const double seconds = std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count();
    return static_cast<double>(m_framesAfterFirstRead) / seconds;
}

int FrameRateEstimate::Best() const {
    if (m_settled) {
        return *m_settled;
    }
    if (!m_firstArrival || m_framesAfterFirstRead == 0) {
        // All frames came in one read: nothing to time them by.
        return static_cast<int>(std::clamp<std::uint64_t>(m_firstReadFrames, 1, kMaximumRate));
    }
    return static_cast<int>(std::clamp<long>(std::lround(Rate()), 1, kMaximumRate));
}
