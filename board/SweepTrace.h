#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace board {

// A small sweeping trace of a pleth that arrives in bursts (a few a second): the samples queue
// and are played out at their rate as time advances, written over the oldest ones at a cursor
// that runs across and starts over, as a monitor's sweep does.
class SweepTrace {
public:
    static constexpr double kSecondsShown = 4.0;
    // The queue is kept under a second; a longer backlog (a burst after a stall) is skipped.
    static constexpr double kMostBehindSeconds = 1.0;
    // Playing starts once this much is queued, so the gaps between bursts do not stall it.
    static constexpr double kLeadSeconds = 0.3;
    static constexpr int kNoSample = -1;

    // Queues a burst of samples taken at `rate` a second.
    void Feed(std::span<const int> samples, double rate);
    // Plays out what `elapsed` holds; whether the trace moved.
    bool Advance(std::chrono::microseconds elapsed);
    // Drops what is shown and queued (the module went away).
    void Clear();

    // One slot a sample across the trace, kNoSample where nothing was written yet.
    const std::vector<int>& Slots() const { return m_slots; }
    // The slot written next; the slots just ahead of it are the oldest.
    std::size_t Cursor() const { return m_cursor; }
    std::uint64_t Advances() const { return m_advances; }

private:
    void Resize(double rate);

    std::vector<int> m_slots;
    std::size_t m_cursor = 0;
    std::deque<int> m_queued;
    double m_rate = 0.0;
    double m_due = 0.0; // samples owed to the sweep, a fraction of one carried over
    bool m_playing = false;
    std::uint64_t m_advances = 0;
};

} // namespace board
