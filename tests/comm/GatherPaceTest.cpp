#include "GatherPace.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr std::uint32_t kBuffer = 1024;

// A line delivering a steady number of bytes a second to a reader that takes what is queued,
// at most a buffer's worth, 50 us per read, and pauses as it is told.
struct SteadyLine {
    double bytesPerSecond;
    std::chrono::microseconds longestPause{};  // over the reads after the first cycles
    std::uint64_t mostQueued = 0;              // the same

    void Run(int reads) {
        GatherPace pace(kBuffer);
        auto now = GatherPace::Clock::time_point{} + 1h;
        double queued = 0;
        std::chrono::microseconds pause{};
        for (int read = 0; read < reads; ++read) {
            const auto step = pause + 50us;
            now += step;
            queued += bytesPerSecond * std::chrono::duration<double>(step).count();
            const auto bytes = static_cast<std::uint32_t>(std::min<double>(queued, kBuffer));
            if (read >= reads / 2) {
                mostQueued = std::max(mostQueued, static_cast<std::uint64_t>(queued));
            }
            queued -= bytes;
            pause = pace.AfterRead(bytes, now);
            if (read >= reads / 2) {
                longestPause = std::max(longestPause, pause);
            }
        }
    }
};
} // namespace

TEST(GatherPace, ThePauseIsTheLongestAtALinesPaceAndHoldsBackAboutABufferWhenFaster) {
    const struct {
        double bytesPerSecond;
        std::chrono::microseconds lowest, highest;
    } cases[] = {
        {3840, GatherPace::kMaxPause, GatherPace::kMaxPause},  // 38400 baud, fully loaded
        {38400, GatherPace::kMaxPause, GatherPace::kMaxPause}, // the buffer would take 26.7 ms
        {102400, 9ms, 11ms},                                   // the buffer fills in 10 ms
        {2e6, 0us, 1ms},                                       // a flood through a pseudo-terminal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        SteadyLine line{c.bytesPerSecond};
        line.Run(400);
        EXPECT_GE(line.longestPause, c.lowest);
        EXPECT_LE(line.longestPause, c.highest);
        EXPECT_LE(line.mostQueued, 2 * kBuffer);
    }
}

TEST(GatherPace, AFullBufferIsReadOnAtOnceAndTheFirstReadPausesInFull) {
    GatherPace pace(kBuffer);
    const auto now = GatherPace::Clock::time_point{} + 1h;
    EXPECT_EQ(pace.AfterRead(kBuffer, now), 0us);
    EXPECT_EQ(pace.AfterRead(1, now), GatherPace::kMaxPause);
}
