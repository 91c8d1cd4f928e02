// orteva-dazi-sim: a simulated sensor module on a pseudo-terminal or a serial device.
#include "args/Refusal.h"
#include "base/ErrorText.h"
#include "tools/common/StopSignals.h"
#include "tools/sim/CaptureReplay.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimPort.h"
#include "version/Version.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kDrainCheckMs = 10;
constexpr int kDrainChecks = 1000;
constexpr int kEmptyChecks = 30;

// Frames waiting for a reader are dropped beyond this, so a port nobody reads never grows a
// backlog; only whole periods are queued, so framing stays intact. A replay drops nothing: its
// later reads wait until the line has taken the earlier ones.
constexpr std::size_t kMaxQueued = 64 * sim::kFrameSize;
// A replay whose line takes nothing for this long has lost its reader, and ends.
constexpr std::chrono::seconds kReplayStallLimit{10};
constexpr int kStallCheckMs = 500;
// After a stall, missed periods are made up only this far, not in one burst.
constexpr std::uint64_t kMaxCatchUp = 8;

class Simulator {
public:
    Simulator(const sim::SimOptions& options, sim::SimPort port,
              std::unique_ptr<sim::CaptureReplay> replay)
        : m_options(options), m_port(std::move(port)), m_module(options.module),
          m_replay(std::move(replay)) {}

    int Run(int signalFd, int timerFd);

private:
    void Start(int timerFd);
    void Produce(std::uint64_t periods);
    void PlayDueReads(int timerFd);
    bool Flush();
    bool Receive(int timerFd);
    bool Done() const {
        if (m_replay) {
            return m_started && !m_nextRead;
        }
        return m_options.frames && m_framesSent >= *m_options.frames;
    }

    const sim::SimOptions& m_options;
    sim::SimPort m_port;
    sim::SimModule m_module;
    sim::CommandParser m_parser;
    std::vector<std::uint8_t> m_queue;
    std::vector<std::uint8_t> m_period;
    std::uint64_t m_framesSent = 0;
    // Lets a test open the port before the first frame: opening flushes what is queued.
    bool m_started = false;
    // Replay: the capture, its next read and when play started.
    std::unique_ptr<sim::CaptureReplay> m_replay;
    std::optional<sim::CaptureReplay::Due> m_nextRead;
    std::chrono::steady_clock::time_point m_playStart;
    bool m_waitingForRoom = false; // due reads wait for the line to take the queue
    std::chrono::steady_clock::time_point m_lastProgress;
};

void Simulator::Start(int timerFd) {
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_replay) {
        m_playStart = std::chrono::steady_clock::now();
        m_nextRead = m_replay->Next();
        PlayDueReads(timerFd);
    }
}

// Queues the reads that are due, while the queue has room, and arms the timer for the next one.
void Simulator::PlayDueReads(int timerFd) {
    const auto now = std::chrono::steady_clock::now();
    m_waitingForRoom = false;
    while (m_nextRead && m_playStart + m_nextRead->at <= now) {
        if (m_queue.size() >= kMaxQueued) {
            m_waitingForRoom = true; // Flush plays on once the line has taken some
            return;
        }
        if (m_queue.empty()) {
            m_lastProgress = now; // the line's patience counts from the first byte it is given
        }
        m_queue.insert(m_queue.end(), m_nextRead->bytes.begin(), m_nextRead->bytes.end());
        m_nextRead = m_replay->Next();
    }
    if (m_nextRead) {
        // steady_clock is CLOCK_MONOTONIC, which the timer counts in.
        const auto due = (m_playStart + m_nextRead->at).time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(due);
        const itimerspec once{
            {0, 0},
            {static_cast<time_t>(seconds.count()), static_cast<long>((due - seconds).count())}};
        timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &once, nullptr);
    }
}

void Simulator::Produce(std::uint64_t periods) {
    for (; periods > 0 && m_started && !Done(); --periods) {
        m_period.clear();
        const bool frame = m_module.Tick(m_period);
        if (m_queue.size() + m_period.size() <= kMaxQueued) {
            m_queue.insert(m_queue.end(), m_period.begin(), m_period.end());
        }
        m_framesSent += frame ? 1 : 0;
    }
}

// Returns false when the port has failed.
bool Simulator::Flush() {
    while (!m_queue.empty()) {
        const ssize_t written = write(m_port.Descriptor(), m_queue.data(), m_queue.size());
        if (written < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        m_queue.erase(m_queue.begin(), m_queue.begin() + written);
        m_lastProgress = std::chrono::steady_clock::now();
    }
    return true;
}

// Returns false when the port has hung up or failed.
bool Simulator::Receive(int timerFd) {
    std::array<std::uint8_t, 256> buffer{};
    const ssize_t count = read(m_port.Descriptor(), buffer.data(), buffer.size());
    if (count < 0) {
        return errno == EAGAIN || errno == EINTR || (errno == EIO && m_port.IsPseudoTerminal());
    }
    if (count == 0) {
        return m_port.IsPseudoTerminal();
    }
    for (ssize_t i = 0; i < count; ++i) {
        if (const auto command = m_parser.Feed(buffer[static_cast<std::size_t>(i)])) {
            const std::string_view text = sim::CommandText(*command);
            std::fprintf(stderr, "sim: command %.*s\n", static_cast<int>(text.size()), text.data());
            m_module.Apply(*command);
            Start(timerFd);
        }
    }
    return true;
}

int Simulator::Run(int signalFd, int timerFd) {
    enum { kPort, kSignal, kTimer };
    std::array<pollfd, 3> fds{};
    fds[kPort].fd = m_port.Descriptor();
    fds[kSignal] = {signalFd, POLLIN, 0};
    fds[kTimer] = {timerFd, POLLIN, 0};
    const nfds_t count = m_options.flood ? 2 : 3;
    // After the last frame the port stays open until the monitor has read everything (closing
    // a pseudo-terminal discards what is still queued), for a bounded time.
    // The kernel may still hold bytes on their way to the monitor's side, so the queue must
    // stay empty for a while.
    int drainChecks = kDrainChecks;
    int emptyChecks = 0;
    if (!m_options.startOnCommand) {
        Start(timerFd);
    }
    for (;;) {
        const bool draining = Done() && m_queue.empty();
        if (draining) {
            emptyChecks = m_port.Unread() == 0 ? emptyChecks + 1 : 0;
            if (emptyChecks == kEmptyChecks || drainChecks-- == 0) {
                return 0;
            }
        }
        const bool wantWrite = !m_queue.empty() || (m_options.flood && m_started && !Done());
        fds[kPort].events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
        const bool replayWaits = m_replay && !m_queue.empty();
        if (replayWaits && std::chrono::steady_clock::now() - m_lastProgress > kReplayStallLimit) {
            std::fprintf(stderr,
                         "sim: %s has taken nothing for %lld s; the replay ends with %zu "
                         "bytes of the capture not played\n",
                         m_port.Path().c_str(), static_cast<long long>(kReplayStallLimit.count()),
                         m_queue.size());
            return 1;
        }
        const int timeout = draining ? kDrainCheckMs : replayWaits ? kStallCheckMs : -1;
        if (poll(fds.data(), count, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("sim: poll");
            return 1;
        }
        if (fds[kSignal].revents & POLLIN) {
            return 0;
        }
        if (count > kTimer && (fds[kTimer].revents & POLLIN)) {
            std::uint64_t expirations = 0;
            if (read(timerFd, &expirations, sizeof expirations) == sizeof expirations) {
                if (m_replay) {
                    PlayDueReads(timerFd);
                } else {
                    Produce(std::min(expirations, kMaxCatchUp));
                }
            }
        }
        const short events = fds[kPort].revents;
        if ((events & POLLIN) && !Receive(timerFd)) {
            std::fprintf(stderr, "sim: %s hung up\n", m_port.Path().c_str());
            return 0;
        }
        if ((events & (POLLHUP | POLLERR)) && !m_port.IsPseudoTerminal()) {
            std::fprintf(stderr, "sim: %s hung up\n", m_port.Path().c_str());
            return 0;
        }
        if (m_options.flood && (events & POLLOUT) && m_queue.empty()) {
            Produce(kMaxCatchUp);
        }
        if (!Flush()) {
            std::fprintf(stderr, "sim: write to %s: %s\n", m_port.Path().c_str(),
                         ErrorText(errno).c_str());
            return 1;
        }
        if (m_waitingForRoom && m_queue.size() < kMaxQueued) {
            PlayDueReads(timerFd);
        }
    }
}

// The frame period's timer; a replay arms its own timer read by read.
int OpenTimer(unsigned frameRate, bool replay) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (replay) {
        return fd;
    }
    const long period = 1'000'000'000L / frameRate;
    const itimerspec interval{{0, period}, {0, period}};
    if (fd >= 0 && timerfd_settime(fd, 0, &interval, nullptr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Replaces an old link of ours, never a regular file.
bool MakeLink(const std::string& target, const std::string& link) {
    struct stat existing {};
    if (lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        unlink(link.c_str());
    }
    return symlink(target.c_str(), link.c_str()) == 0;
}
} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::string error;
    const auto options = sim::ParseSimOptions(arguments, error);
    if (!options) {
        return args::Refuse("orteva-dazi-sim", error, sim::kSimUsageLine);
    }
    if (options->help) {
        std::printf("%s\n%s", sim::kSimUsageLine, sim::kSimUsage);
        return 0;
    }
    if (options->version) {
        std::printf("orteva-dazi-sim %s\n", kOrtevaVersion);
        return 0;
    }
    std::unique_ptr<sim::CaptureReplay> replay;
    if (!options->replay.empty()) {
        std::string warning;
        replay = sim::CaptureReplay::Open(options->replay, options->speed, options->loop, error,
                                          warning);
        if (!replay) {
            return args::Refuse("orteva-dazi-sim", error, sim::kSimUsageLine);
        }
        if (!warning.empty()) {
            std::fprintf(stderr, "orteva-dazi-sim: %s\n", warning.c_str());
        }
    }

    const int signalFd = tools::ReadStopSignals();
    const int timerFd = OpenTimer(options->module.frameRate, replay != nullptr);
    if (signalFd < 0 || timerFd < 0) {
        std::perror("orteva-dazi-sim");
        return 1;
    }

    auto port = options->device.empty() ? sim::SimPort::OpenPseudoTerminal(error)
                                        : sim::SimPort::OpenDevice(options->device, error);
    if (!port) {
        std::fprintf(stderr, "orteva-dazi-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options->link.empty() && !MakeLink(port->Path(), options->link)) {
        std::fprintf(stderr, "orteva-dazi-sim: cannot link %s: %s\n", options->link.c_str(),
                     ErrorText(errno).c_str());
        return 1;
    }
    std::printf("%s\n", port->Path().c_str());
    std::fflush(stdout);

    Simulator simulator(*options, std::move(*port), std::move(replay));
    const int result = simulator.Run(signalFd, timerFd);
    if (!options->link.empty()) {
        unlink(options->link.c_str());
    }
    close(timerFd);
    close(signalFd);
    return result;
}
