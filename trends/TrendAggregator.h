#pragma once

#include "trends/TrendSecond.h"

#include "protocol/DecodedFrame.h"

#include <chrono>
#include <vector>

// Gathers the frames of each second into one trend second: the last valid reading of that second.
// Every second since the connection opened gets one, those without frames included.
class TrendAggregator {
public:
    // Adds a frame that arrived `time` after the opening; returns the seconds that ended before
    // it and were not returned yet.
    std::vector<TrendSecond> Add(std::chrono::microseconds time,
                                 const protocol::DecodedFrame& frame);
    // Returns the seconds that ended before `time` and were not returned yet: those that a
    // silent link leaves without frames.
    std::vector<TrendSecond> Until(std::chrono::microseconds time);
    // Returns the seconds not returned yet, up to the one holding `end`.
    std::vector<TrendSecond> Finish(std::chrono::microseconds end);

private:
    void CloseSecondsBefore(std::uint32_t second, std::vector<TrendSecond>& done);

    TrendSecond m_current;
};
