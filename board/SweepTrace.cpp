/*
 * Evens out samples that come in bursts: they wait in a queue and move to a ring of slots at their
 * own rate. Feed sets the rate, sizes the ring and queues; Advance turns elapsed time into a count
 * of samples and writes that many at the cursor. Before the first Feed the ring is empty and
 * Advance returns false.
 */
#include "board/SweepTrace.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {
// Rates below this are taken as this, so a trace always spans some slots.
constexpr double kSlowestRate = 10.0;
} // namespace

void SweepTrace::Resize(double rate) {
    const auto count = static_cast<std::size_t>(std::lround(rate * kSecondsShown));
    if (count != m_slots.size()) {
        m_slots.assign(count, kNoSample);
        m_cursor = 0;
    }
}

void SweepTrace::Feed(std::span<const int> samples, double rate) {
    if (rate > 0.0) {
        m_rate = std::max(rate, kSlowestRate);
    } else if (m_rate == 0.0) {
        m_rate = kSlowestRate;
    }
    // The rate of each burst is measured over it and wobbles; the trace keeps its width unless
    // the rate really changed.
    if (m_slots.empty() || std::abs(m_rate * kSecondsShown - static_cast<double>(m_slots.size())) >
                               0.25 * static_cast<double>(m_slots.size())) {
        // Resizing blanks the trace. With 240 slots (60 a second), a rate of 70 wants 280: 40 off,
        // within the 60 allowed, so the width stays.
        Resize(m_rate);
    }
    m_queued.insert(m_queued.end(), samples.begin(), samples.end());
    const auto most = static_cast<std::size_t>(m_rate * kMostBehindSeconds);
    if (m_queued.size() > most) {
        // Drops the oldest down to half the limit: at 60 a second, 70 queued leaves the newest 30.
        m_queued.erase(m_queued.begin(),
                       m_queued.begin() + static_cast<std::ptrdiff_t>(m_queued.size() - most / 2));
    }
}

bool SweepTrace::Advance(std::chrono::microseconds elapsed) {
    if (m_queued.empty() || m_slots.empty()) {
        // Running dry ends the playing, so the lead has to build up again.
        m_due = 0.0;
        m_playing = false;
        return false;
    }
    if (!m_playing && static_cast<double>(m_queued.size()) < m_rate * kLeadSeconds) {
        return false;
    }
    m_playing = true;
    m_due += std::chrono::duration<double>(elapsed).count() * m_rate;
    const auto count = std::min(static_cast<std::size_t>(m_due), m_queued.size());
    if (count == 0) {
        return false;
    }
    // At 60 a second, 40 ms owes 2.4 samples: 2 are written and 0.4 stays owed.
    m_due -= static_cast<double>(count);
    for (std::size_t index = 0; index < count; ++index) {
        m_slots[m_cursor] = m_queued.front();
        m_queued.pop_front();
        m_cursor = (m_cursor + 1) % m_slots.size();
    }
    ++m_advances;
    return true;
}

void SweepTrace::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), kNoSample);
    m_queued.clear();
    m_due = 0.0;
    m_playing = false;
}

} // namespace board
