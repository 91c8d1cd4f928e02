// The least CPU the window's way of showing a paced line can take on this machine, with no
// decoding and no drawing: a reader thread that wakes once a pause and wakes the event thread
// through an eventfd, and an event thread that then sends one paint's worth of bytes to a peer
// process (standing in for the X server) that reads them. Prints "name value" lines.
//
//   wake_floor_bench SECONDS
#include "comm/GatherPace.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {
// What one paint of a trace step sends to the X server: the image of a 7 x 334 strip.
constexpr std::size_t kPaintBytes = 7 * 334 * 4;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The peer: reads whatever comes until the other end closes.
[[noreturn]] void Drain(int socket) {
    std::vector<char> buffer(1 << 16);
    while (::read(socket, buffer.data(), buffer.size()) > 0) {
    }
    std::_Exit(0);
}
} // namespace

int main(int argc, char* argv[]) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    int sockets[2];
    if (seconds <= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        std::fprintf(stderr, "usage: wake_floor_bench SECONDS\n");
        return 2;
    }
    const pid_t peer = ::fork();
    if (peer == 0) {
        ::close(sockets[0]);
        Drain(sockets[1]);
    }
    ::close(sockets[1]);

    const int wake = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> running{true};
    std::thread reader([&] {
        const auto pause = GatherPace::kScreenPause;
        const timespec timeout{0, static_cast<long>(pause.count()) * 1000};
        while (running) {
            ::ppoll(nullptr, 0, &timeout, nullptr);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        }
    });

    const std::vector<char> paint(kPaintBytes, 0x20);
    const double cpuStart = ProcessCpuSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t cycles = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{wake, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake, &count, sizeof count);
        [[maybe_unused]] const ssize_t sent = ::write(sockets[0], paint.data(), paint.size());
        ++cycles;
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    running = false;
    reader.join();
    ::close(sockets[0]);
    ::waitpid(peer, nullptr, 0);

    std::printf("floor_cycles_per_s %.1f\n", static_cast<double>(cycles) / seconds);
    std::printf("floor_cpu_percent %.2f\n", 100.0 * cpu / seconds);
    return 0;
}
