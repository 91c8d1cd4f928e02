#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// How long the reader lets the line gather bytes after a read, before it reads again. A
// frame-paced stream is then handed over a few frames at a time instead of one wake-up of
// both threads per frame. The pause is at most kMaxPause, and never longer than the line
// takes, at the rate it has just delivered, to fill the read buffer: a flooded line is read
// on without a pause, however small each read.
class GatherPace {
public:
    using Clock = std::chrono::steady_clock;
    // For a reader whose bytes nobody watches as they come: some 17 reads a second.
    static constexpr std::chrono::microseconds kMaxPause{60'000};
    // For a window that shows each frame: shorter than a display frame, so a frame waits at
    // most this long before it is handed on to the screen; some 65 reads a second.
    static constexpr std::chrono::microseconds kScreenPause{14'000};

    explicit GatherPace(std::uint32_t bufferSize, std::chrono::microseconds maxPause = kMaxPause)
        : m_bufferSize(bufferSize), m_maxPause(maxPause) {}

    // After a read of that many bytes at that time: the pause before the next read.
    std::chrono::microseconds AfterRead(std::uint32_t bytes, Clock::time_point now);

private:
    const std::uint32_t m_bufferSize;
    const std::chrono::microseconds m_maxPause;
    std::optional<Clock::time_point> m_pauseStart;
    std::uint64_t m_bytesSincePause = 0;
};
