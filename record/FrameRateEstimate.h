#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The module's frame rate, in whole frames a second, from the frames' arrival times.
//
// Frames come in reads, and the frames of one read share its arrival, so the count of frames
// over the time between the first and the last read is off by at most about one read's frames
// at either end. The rate is settled once that error can no longer change the whole number, and
// has not for two seconds (a stall's catching up moves it for a moment): after some seconds of
// a steady stream, later when reads are large. Until then the frames are counted over the whole
// recording, which gives the nominal rate at its end.
class FrameRateEstimate {
public:
    static constexpr int kMaximumRate = 100000;

    // One frame that arrived `arrival` after the opening.
    void Add(std::chrono::microseconds arrival);

    // The rate, once the arrivals pin it down.
    std::optional<int> Settled() const { return m_settled; }
    // The best rate the frames so far give: the settled one, else the frames' count over their
    // time (fitted over all reads), else (all frames in one read) the count itself.
    int Best() const;
    // Frames in the first read: they were made before it came, the first one first.
    std::uint64_t FirstReadFrames() const { return m_firstReadFrames; }
    std::chrono::microseconds FirstArrival() const {
        return m_firstArrival.value_or(std::chrono::microseconds{});
    }

private:
    double Rate() const;
    // The read before the latest frame is whole: looks whether the rate is settled.
    void ReadEnded();

    std::optional<std::chrono::microseconds> m_firstArrival;
    std::chrono::microseconds m_lastArrival{};
    std::uint64_t m_firstReadFrames = 0;
    std::uint64_t m_framesAfterFirstRead = 0;
    std::uint64_t m_readFrames = 0;  // frames of the latest read
    std::optional<long> m_candidate; // the rate the reads point to, and since when
    std::chrono::microseconds m_candidateSince{};
    std::optional<int> m_settled;
    // Least squares over the reads: arrival (seconds after the first) against frames.
    struct Fit {
        double count = 0;
        double sumX = 0;
        double sumY = 0;
        double sumXX = 0;
        double sumXY = 0;
        void Add(double x, double y);
        std::optional<double> Slope() const;
    };
    Fit m_fit;
};
