// The simulator playing a capture back on its pseudo-terminal.
#include "SimProcess.h"
#include "record/CaptureFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Gives the replay tests their capture files and clears them away. The files are built with the
// functions of the capture format, so a change of that format reaches the tests by itself.
class ReplayTest : public ::testing::Test {
protected:
    // Runs also when an ASSERT ended the test early, so the files go either way.
    void TearDown() override {
        for (const std::string& file : m_files) {
            std::remove(file.c_str());
        }
    }

    // The process id keeps test runs side by side from sharing a file. The same name used twice in
    // one test gives the same path, which is written again and listed twice; the second removal
    // then finds nothing, which does no harm.
    std::string TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path =
            ::testing::TempDir() + "orteva-replay-" + std::to_string(getpid()) + "-" + name;
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a simulator is started on the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        m_files.push_back(path);
        return path;
    }

    // Three reads over 400 ms.
    std::string Capture() {
        // The header has to come first, then the reads in order of time. Together they hold 3 + 2
        // + 1 = 6 bytes, the number the tests wait for.
        std::vector<std::uint8_t> bytes = capture::Header();
        capture::AppendRead(bytes, milliseconds(0), kFirst);
        capture::AppendRead(bytes, milliseconds(200), kSecond);
        capture::AppendRead(bytes, milliseconds(400), kThird);
        return TempFile("capture.bin", bytes);
    }

    const std::vector<std::uint8_t> kFirst{'a', 'b', 'c'};
    // These are the values of STX and ETX, which a replay must pass on as plain data.
    const std::vector<std::uint8_t> kSecond{0x02, 0x03};
    const std::vector<std::uint8_t> kThird{'z'};

private:
    std::vector<std::string> m_files;
};

// Raw mode keeps the terminal from echoing, changing bytes or holding them back until a newline.
// O_NOCTTY keeps it from becoming the controlling terminal of the test. The result is -1 when the
// open fails, so callers check it, and they close the port themselves.
int OpenRaw(const std::string& path) {
    const int port = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    ::tcgetattr(port, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(port, TCSANOW, &raw);
    return port;
}

// Reads until `count` bytes came or the patience ran out; the time of the first and last byte.
struct Received {
    std::vector<std::uint8_t> bytes;
    // Both times mean something only when bytes came; otherwise they stay at the clock's epoch and
    // their difference is zero.
    Clock::time_point first;
    Clock::time_point last;
};
// May return fewer bytes than asked for when time runs out, or more, since the last read takes
// whatever is there up to the buffer's size. Callers therefore check the bytes themselves.
Received ReadBytes(int port, std::size_t count, milliseconds patience = std::chrono::seconds(10)) {
    Received received;
    const auto deadline = Clock::now() + patience;
    while (received.bytes.size() < count && Clock::now() < deadline) {
        pollfd readable{port, POLLIN, 0};
        // Waiting in steps of 50 ms lets the loop look at the deadline again when the line is
        // quiet.
        if (::poll(&readable, 1, 50) <= 0) {
            continue;
        }
        std::uint8_t buffer[256];
        const ssize_t got = ::read(port, buffer, sizeof buffer);
        if (got > 0) {
            received.last = Clock::now();
            // Has to be tested before the insert below, which ends the empty state that marks the
            // first read.
            if (received.bytes.empty()) {
                received.first = received.last;
            }
            received.bytes.insert(received.bytes.end(), buffer, buffer + got);
        }
    }
    return received;
}

// Runs the simulator to its end; exit status and what it wrote on stderr.
std::pair<int, std::string> RunToEnd(const std::string& arguments) {
    const std::string errors =
        ::testing::TempDir() + "orteva-replay-stderr-" + std::to_string(getpid());
    // The shell sends stdout away and stderr to the file. The result is a wait status, not the
    // exit code, so it is taken apart below.
    const int status = std::system(
        (std::string(ORTEVA_SIM_EXECUTABLE) + " " + arguments + " >/dev/null 2>" + errors).c_str());
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(errors.c_str());
    // -1 stands for an end without a normal exit, such as by a signal; no exit code can equal it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST_F(ReplayTest, PlaysTheBytesInOrderAtTheRecordedPace) {
    // Waiting for a command gives the test time to open the port and make it raw before the first
    // byte is played.
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--replay", Capture(), "--start-on-command"});
    const int port = OpenRaw(sim.Path());
    ASSERT_GE(port, 0);
    // Nothing comes before the first command.
    EXPECT_TRUE(ReadBytes(port, 1, milliseconds(300)).bytes.empty());
    // The literal is split because a hex escape takes every hex digit after it: joined up, the 2
    // and the A would become part of \x02.
    const std::string command = "\x02"
                                "2AVG1"
                                "\x03";
    ASSERT_EQ(::write(port, command.data(), command.size()), 7);

    const Received received = ReadBytes(port, 6);
    std::vector<std::uint8_t> expected = kFirst;
    expected.insert(expected.end(), kSecond.begin(), kSecond.end());
    expected.insert(expected.end(), kThird.begin(), kThird.end());
    EXPECT_EQ(received.bytes, expected);
    // The capture has 400 ms between its first and last read. The 100 ms of slack allow for a
    // first byte that was noticed late.
    EXPECT_GE(received.last - received.first, milliseconds(300));
    ::close(port);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(30)), 0) << "the replay did not end by itself";
}

TEST_F(ReplayTest, LoopsAndChangesSpeed) {
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--replay", Capture(), "--loop", "--speed", "4"});
    const int port = OpenRaw(sim.Path());
    ASSERT_GE(port, 0);
    // Four laps of six bytes.
    const Received received = ReadBytes(port, 6 * 4);
    ASSERT_GE(received.bytes.size(), 6u * 4);
    // Laps follow each other; every lap holds the capture's bytes in order.
    std::vector<std::uint8_t> lap = kFirst;
    lap.insert(lap.end(), kSecond.begin(), kSecond.end());
    lap.insert(lap.end(), kThird.begin(), kThird.end());
    // Playing does not wait for a command here, so the first byte received may lie in the middle
    // of a lap. Any 24 bytes in a row from laps of six hold at least three whole ones, so one must
    // be found.
    const auto start =
        std::search(received.bytes.begin(), received.bytes.end(), lap.begin(), lap.end());
    EXPECT_NE(start, received.bytes.end());
    // Four times as fast: three laps of 400 ms take well under the 1.2 s they would take at pace.
    EXPECT_LT(received.last - received.first, milliseconds(1100));
    ::close(port);
}

// Sends the first command, which starts a replay made with --start-on-command.
void StartReplay(int port) {
    // The ASSERT below leaves only this function, so a failed write is recorded and the calling
    // test goes on.
    const std::string command = "\x02"
                                "2AVG1"
                                "\x03";
    ASSERT_EQ(::write(port, command.data(), command.size()), 7);
}

TEST_F(ReplayTest, PlaysEveryByteOfBackToBackAndLargeReadsAtOnce) {
    // What a recorder on a stalled machine writes: full reads one after another, then one read
    // larger than the line's queue. Its first read came 5 s after the port was opened.
    std::vector<std::uint8_t> bytes = capture::Header();
    std::vector<std::uint8_t> all;
    for (int read = 0; read < 20; ++read) {
        std::vector<std::uint8_t> full(1024);
        for (std::size_t index = 0; index < full.size(); ++index) {
            // The shift by read * 7 makes neighbouring reads differ: read 0 starts with 0, read 1
            // with 7. As 1024 is a multiple of 256, the reads would otherwise be identical, and
            // one that was swapped with another would go unnoticed.
            full[index] = static_cast<std::uint8_t>(read * 7 + index);
        }
        // The reads are 1 ms apart from 5000 to 5019 ms, much closer than a slow line could keep
        // up with.
        capture::AppendRead(bytes, milliseconds(5000 + read), full);
        all.insert(all.end(), full.begin(), full.end());
    }
    const std::vector<std::uint8_t> large(capture::kMaxReadBytes, 'L');
    capture::AppendRead(bytes, milliseconds(5100), large);
    all.insert(all.end(), large.begin(), large.end());

    SimProcess sim(ORTEVA_SIM_EXECUTABLE,
                   {"--replay", TempFile("stalled.bin", bytes), "--start-on-command"});
    const int port = OpenRaw(sim.Path());
    ASSERT_GE(port, 0);
    // Taken before the command is sent, so the time measured to the first byte includes any wait
    // the simulator makes.
    const auto started = Clock::now();
    StartReplay(port);
    const Received received = ReadBytes(port, all.size());
    EXPECT_EQ(received.bytes.size(), all.size());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both buffers.
    EXPECT_TRUE(received.bytes == all) << "every byte, in order";
    // The first read is stamped 5000 ms, so waiting for it would overrun the 2 s by far; the times
    // count from the first read on.
    EXPECT_LT(received.first - started, milliseconds(2000)) << "the opener's 5 s are not waited";
    ::close(port);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(30)), 0);
}

TEST_F(ReplayTest, EndsAndSaysSoWhenTheLineTakesNothingMore) {
    // More than the pseudo-terminal holds, and its reader goes away at once.
    std::vector<std::uint8_t> bytes = capture::Header();
    for (int read = 0; read < 8; ++read) {
        capture::AppendRead(bytes, milliseconds(read),
                            std::vector<std::uint8_t>(capture::kMaxReadBytes, 'x'));
    }
    SimProcess sim(ORTEVA_SIM_EXECUTABLE,
                   {"--replay", TempFile("unread.bin", bytes), "--start-on-command"});
    const int port = OpenRaw(sim.Path());
    ASSERT_GE(port, 0);
    StartReplay(port);
    ::close(port);
    // With the reader gone the simulator has to give up by itself, within the 40 s. Status 1 tells
    // this end from 0 for a finished replay and 2 for refused arguments or files.
    EXPECT_EQ(sim.Wait(std::chrono::seconds(40)), 1) << "the replay did not end";
    EXPECT_TRUE(sim.StderrContains("not played")) << sim.Stderr();
}

TEST_F(ReplayTest, ReadsACaptureFromAPipe) {
    std::vector<std::uint8_t> bytes = capture::Header();
    capture::AppendRead(bytes, milliseconds(0), kFirst);
    capture::AppendRead(bytes, milliseconds(10), kSecond);
    const std::string fifo =
        ::testing::TempDir() + "orteva-replay-fifo-" + std::to_string(getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until somebody opens it for reading. On the test's own
    // thread this would hang before the simulator is started.
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    });
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--replay", fifo, "--start-on-command"});
    // The thread uses the bytes and the path by reference and must be joined before they go. It
    // stands ahead of the assertions below, as leaving the test with the thread still joinable
    // would end the whole program.
    writer.join();
    const int port = OpenRaw(sim.Path());
    ASSERT_GE(port, 0);
    StartReplay(port);
    std::vector<std::uint8_t> expected = kFirst;
    expected.insert(expected.end(), kSecond.begin(), kSecond.end());
    EXPECT_EQ(ReadBytes(port, expected.size()).bytes, expected);
    ::close(port);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(30)), 0);
    // The pipe was not made by TempFile, so TearDown does not know of it.
    std::remove(fifo.c_str());
}

TEST_F(ReplayTest, RefusesAFileThatIsNotACapture) {
    const std::string text = TempFile("frames.csv", {'f', 'r', 'a', 'm', 'e', '\n'});
    const auto [status, errors] = RunToEnd("--replay " + text);
    EXPECT_EQ(status, 2);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(errors.rfind("orteva-dazi-sim: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("not a capture"), std::string::npos) << errors;

    EXPECT_EQ(RunToEnd("--replay /nonexistent/capture.bin").first, 2);
}

TEST_F(ReplayTest, ABadArgumentIsRefusedWithItsReasonAndTheUsageLine) {
    const struct {
        std::string arguments;
        std::string reason;
    } cases[] = {
        {"--replay " + Capture() + " --speed 0", "bad value for --speed: 0"},
        {"--loop", "--loop needs --replay"},
        {"--replay " + Capture() + " --flood", "--flood and --frames do not go with --replay"},
        {"--rate 100 --rate=50", "--rate given twice"},
        {"--bogus", "unknown argument: --bogus"},
    };
    // The whole of stderr is compared, not a part. For --loop alone it must be the program's name,
    // "--loop needs --replay" and the usage line, with nothing before or after.
    for (const auto& c : cases) {
        EXPECT_EQ(RunToEnd(c.arguments),
                  std::make_pair(2, "orteva-dazi-sim: " + c.reason +
                                        "\nusage: orteva-dazi-sim [options]\n"))
            << c.arguments;
    }
}

TEST(SimVersion, PrintsTheVersion) {
    const std::string command = std::string(ORTEVA_SIM_EXECUTABLE) + " --version";
    std::FILE* out = ::popen(command.c_str(), "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // pclose gives the wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(std::string(line).rfind("orteva-dazi-sim ", 0), 0u) << line;
}

} // namespace
