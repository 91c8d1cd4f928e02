#include "record/FrameRateEstimate.h"

#include <algorithm>
#include <cmath>

namespace {
// A rate is not settled on less than this much time, whatever the reads...
constexpr std::chrono::seconds kShortestSpan{2};
// ...nor before the frames have pointed to it for this long.
constexpr std::chrono::seconds kSteadyFor{2};
} // namespace

void FrameRateEstimate::Add(std::chrono::microseconds arrival) {
    if (!m_firstArrival) {
        m_firstArrival = arrival;
        m_lastArrival = arrival;
    }
    if (arrival <= *m_firstArrival) {
        ++m_firstReadFrames;
        return;
    }
    if (arrival != m_lastArrival && m_framesAfterFirstRead > 0) {
        ReadEnded();
        m_readFrames = 0;
    }
    ++m_readFrames;
    ++m_framesAfterFirstRead;
    m_lastArrival = arrival;
}

void FrameRateEstimate::ReadEnded() {
    m_fit.Add(std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count(),
              static_cast<double>(m_framesAfterFirstRead));
    if (m_settled || m_lastArrival - *m_firstArrival < kShortestSpan) {
        return;
    }
    // The last frame of a read came at most about a read's frames after it was made, at the
    // first read and at this one.
    const double seconds = std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count();
    const double error =
        static_cast<double>(std::max(m_firstReadFrames, m_readFrames) + 1) / seconds;
    const long low = std::lround(Rate() - error);
    const std::optional<long> candidate =
        low >= 1 && low == std::lround(Rate() + error) ? std::optional<long>(low) : std::nullopt;
    if (candidate != m_candidate) {
        m_candidate = candidate;
        m_candidateSince = m_lastArrival;
    } else if (m_candidate && m_lastArrival - m_candidateSince >= kSteadyFor) {
        // Steady for a while: not the passing error of a stall's catching up.
        m_settled = static_cast<int>(std::min<long>(*m_candidate, kMaximumRate));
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
    // The line through every read's arrival and frames so far: a read's error counts for less
    // than in the count over the first and the last read alone.
    Fit fit = m_fit;
    fit.Add(std::chrono::duration<double>(m_lastArrival - *m_firstArrival).count(),
            static_cast<double>(m_framesAfterFirstRead));
    const double rate = fit.Slope().value_or(Rate());
    return static_cast<int>(std::clamp<long>(std::lround(rate), 1, kMaximumRate));
}

void FrameRateEstimate::Fit::Add(double x, double y) {
    ++count;
    sumX += x;
    sumY += y;
    sumXX += x * x;
    sumXY += x * y;
}

std::optional<double> FrameRateEstimate::Fit::Slope() const {
    const double spread = count * sumXX - sumX * sumX;
    if (count < 3 || spread <= 0) {
        return std::nullopt;
    }
    return (count * sumXY - sumX * sumY) / spread;
}
