#include "comm/GatherPace.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr std::uint32_t kBuffer = 1024;

// A line delivering a steady number of bytes a second to a reader that takes what is queued,
// at most a buffer's worth, 50 us per read, and pauses as it is told.
struct SteadyLine {
    double bytesPerSecond;
    std::chrono::microseconds maxPause;
    std::chrono::microseconds longestPause{}; // over the reads after the first cycles
    std::uint64_t mostQueued = 0;             // the same

    void Run(int reads) {
        GatherPace pace(kBuffer, maxPause);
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
        std::chrono::microseconds maxPause, lowest, highest;
    } cases[] = {
        // 38400 baud, fully loaded
        {3840, GatherPace::kMaxPause, GatherPace::kMaxPause, GatherPace::kMaxPause},
        {3840, GatherPace::kScreenPause, GatherPace::kScreenPause, GatherPace::kScreenPause},
        // the buffer fills in 26.7 ms: longer than a pause for the screen
        {38400, GatherPace::kMaxPause, 25ms, 28ms},
        {38400, GatherPace::kScreenPause, GatherPace::kScreenPause, GatherPace::kScreenPause},
        // the buffer fills in 10 ms
        {102400, GatherPace::kScreenPause, 9ms, 11ms},
        // a flood through a pseudo-terminal
        {2e6, GatherPace::kMaxPause, 0us, 1ms},
        {2e6, GatherPace::kScreenPause, 0us, 1ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        SCOPED_TRACE(c.maxPause.count());
        SteadyLine line{c.bytesPerSecond, c.maxPause};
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
