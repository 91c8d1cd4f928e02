// The real simulator process, driven through its pseudo-terminal like the monitor drives it.
#include "SimProcess.h"
#include "FrameCutter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10); // only a fault comes near this

// The averaging code of the next settings frame read from the port, 0 if none comes.
char NextAveragingCode(int port, FrameCutter& cutter) {
    // One deadline covers the whole call; poll waits at most 100 ms at a time, so a silent port
    // still lets the loop check it.
    const auto deadline = Clock::now() + kPatience;
    std::array<std::uint8_t, 256> buffer{};
    while (Clock::now() < deadline) {
        pollfd readable{port, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t count = read(port, buffer.data(), buffer.size());
        // A failed read gives -1, which skips this loop and leads back to poll.
        for (ssize_t i = 0; i < count; ++i) {
            // Only a body starting with '2' counts as a settings frame; its averaging code is the
            // character at index 11.
            if (const auto body = cutter.Feed(buffer[static_cast<std::size_t>(i)]);
                body && (*body)[0] == '2') {
                return (*body)[11];
            }
        }
    }
    return 0;
}

bool StderrShows(SimProcess& sim, const std::string& text) {
    const auto deadline = Clock::now() + kPatience;
    // Stderr() keeps what earlier calls read, so text arriving in two pieces is still found.
    while (!sim.StderrContains(text)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        usleep(20'000);
    }
    return true;
}

TEST(SimProcess, AnswersAnAveragingCommandAndEndsCleanly) {
    const std::string link = ::testing::TempDir() + "orteva-sim-link-" + std::to_string(getpid());
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--link", link});
    char resolved[PATH_MAX]{};
    ASSERT_NE(realpath(link.c_str(), resolved), nullptr);
    EXPECT_EQ(std::string(resolved), sim.Path());

    const int port = open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(port, 0) << sim.Path();
    termios raw{};
    tcgetattr(port, &raw);
    // In its default mode the terminal would echo input and hold it back until a newline; the
    // flush below drops what was queued before the switch.
    cfmakeraw(&raw);
    tcsetattr(port, TCSANOW, &raw);
    tcflush(port, TCIOFLUSH);
    FrameCutter cutter;

    EXPECT_EQ(NextAveragingCode(port, cutter), '1');
    // Split after \x02 because a hex escape takes every hex digit that follows: joined, it would
    // swallow the 2 and the A.
    const std::string command = "\x02"
                                "2AVG2"
                                "\x03";
    // One start byte, five characters and one end byte make 7.
    ASSERT_EQ(write(port, command.data(), command.size()), 7);
    EXPECT_TRUE(StderrShows(sim, "sim: command 2AVG2\n")) << sim.Stderr();
    // A settings frame already on its way may still carry the old code.
    char code = NextAveragingCode(port, cutter);
    if (code == '1') {
        code = NextAveragingCode(port, cutter);
    }
    EXPECT_EQ(code, '2');
    close(port);

    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    // Exit status 0 means the simulator handled SIGTERM itself; death by the signal would give 128
    // + 15 = 143.
    EXPECT_EQ(sim.Wait(kPatience), 0);
    struct stat leftover {};
    // lstat looks at the link itself, so a link left dangling is found too, where stat would fail
    // on its missing target.
    EXPECT_NE(lstat(link.c_str(), &leftover), 0) << "the link outlived the simulator";
}
} // namespace
