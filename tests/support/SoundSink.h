#pragma once

// A sound server of a test's own, started per test suite: it plays everything it gets into a
// pipe in real time, and the test reads the pipe and measures the tone bursts. ALSA's
// "default" device goes to it, so a real player is heard there. The sink writes the pipe in
// blocks of the pipe's atomic size, 4096 bytes, so its sample format sets how long a block
// lasts: 46.4 ms of 16-bit mono at 44.1 kHz, 2.9 ms of 8-channel float at that rate.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sound_sink {
constexpr int kRate = 44100;

// How the sink writes its pipe. Bursts are measured on the first channel.
struct SinkFormat {
    enum class Sample { S16, Float32 };
    Sample sample;
    int rate;
    int channels;

    int BytesPerSample() const { return sample == Sample::S16 ? 2 : 4; }
    int BytesPerFrame() const { return BytesPerSample() * channels; }
    std::string Arguments() const {
        return std::string("format=") + (sample == Sample::S16 ? "s16le" : "float32le") +
               " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels);
    }
};
// The sound tests' sink: one sample of the pipe is one sample of a played 44.1 kHz mono sound.
constexpr SinkFormat kTestSink{SinkFormat::Sample::S16, kRate, 1};
constexpr int kLoud = 2000;     // well above the server's silence, well below the tone
constexpr int kQuietGapMs = 20; // silence that separates two bursts

struct Burst {
    double startMs; // from the start of the samples searched
    double lengthMs;
    int peak;
    double frequencyHz;
};

// Everything the sink writes, read on a thread of its own until the reader ends: the first
// channel, as 16-bit samples at the sink's rate.
class PipeRecorder {
public:
    PipeRecorder(const QString& fifo, const SinkFormat& format) : m_format(format) {
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_fd >= 0 && m_stop >= 0) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~PipeRecorder() {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        ::close(m_fd);
        ::close(m_stop);
    }
    bool Running() const { return m_thread.joinable(); }

    std::vector<std::int16_t> Samples() {
        const std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // When the sample at that index came out of the pipe; the last time for one not yet read.
    std::chrono::steady_clock::time_point ArrivalOf(std::size_t index) {
        const std::lock_guard lock(m_mutex);
        const auto it = std::upper_bound(m_arrivals.begin(), m_arrivals.end(), index,
                                         [](std::size_t i, const Arrival& a) { return i < a.end; });
        return it == m_arrivals.end() ? std::chrono::steady_clock::time_point::max() : it->at;
    }

private:
    // The first channel's sample of the frame at `frame`, as a 16-bit sample.
    std::int16_t FirstChannel(const unsigned char* frame) const {
        if (m_format.sample == SinkFormat::Sample::S16) {
            std::int16_t value;
            std::memcpy(&value, frame, sizeof value);
            return value;
        }
        float value;
        std::memcpy(&value, frame, sizeof value);
        return static_cast<std::int16_t>(std::clamp(value * 32768.0f, -32768.0f, 32767.0f));
    }

    void Run() {
        const auto frameSize = static_cast<std::size_t>(m_format.BytesPerFrame());
        std::vector<unsigned char> buffer(65536);
        std::size_t held = 0; // bytes of a frame not yet whole
        for (;;) {
            pollfd fds[] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                return;
            }
            const ssize_t n = ::read(m_fd, buffer.data() + held, buffer.size() - held);
            if (n > 0) {
                const auto at = std::chrono::steady_clock::now();
                held += static_cast<std::size_t>(n);
                const std::size_t whole = held / frameSize * frameSize;
                const std::lock_guard lock(m_mutex);
                for (std::size_t offset = 0; offset < whole; offset += frameSize) {
                    m_samples.push_back(FirstChannel(buffer.data() + offset));
                }
                m_arrivals.push_back({m_samples.size(), at});
                held -= whole;
                std::memmove(buffer.data(), buffer.data() + whole, held);
            } else if (n == 0) {
                // No writer right now: wait for the stop only, not spinning on end of file.
                pollfd stop{m_stop, POLLIN, 0};
                if (::poll(&stop, 1, 50) > 0) {
                    return;
                }
            }
        }
    }

    struct Arrival {
        std::size_t end; // samples read so far
        std::chrono::steady_clock::time_point at;
    };

    const SinkFormat m_format;
    int m_fd = -1;
    int m_stop = -1;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

inline std::vector<Burst> FindBursts(const std::vector<std::int16_t>& samples, int rate = kRate) {
    std::vector<Burst> bursts;
    const std::size_t gap = static_cast<std::size_t>(rate * kQuietGapMs / 1000);
    std::size_t i = 0;
    while (i < samples.size()) {
        if (std::abs(samples[i]) < kLoud) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t last = i;
        for (; i < samples.size() && i - last < gap; ++i) {
            if (std::abs(samples[i]) >= kLoud) {
                last = i;
            }
        }
        int peak = 0;
        int crossings = 0;
        for (std::size_t k = start; k <= last; ++k) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[k])));
            if (k > start && (samples[k - 1] < 0) != (samples[k] < 0)) {
                ++crossings;
            }
        }
        const double lengthSeconds = static_cast<double>(last - start + 1) / rate;
        bursts.push_back({1000.0 * static_cast<double>(start) / rate, 1000.0 * lengthSeconds, peak,
                          crossings / 2.0 / lengthSeconds});
    }
    return bursts;
}

// A sound server of this test alone, with one sink that writes into a pipe in real time. It is
// spawned rather than started through QProcess, whose vfork child would leave the thread
// sanitizer blind to the main thread's locks.
class SoundServer {
public:
    explicit SoundServer(const SinkFormat& format = kTestSink) : m_format(format) {
        const QString dir = m_dir.path();
        m_socket = dir + "/native";
        m_fifo = dir + "/sink.raw";
        m_log = dir + "/server.log";
        const std::vector<std::string> arguments = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--system=false",
            "--exit-idle-time=-1",
            "--use-pid-file=false",
            "--disable-shm=true",
            "--log-target=stderr",
            "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket.toStdString(),
            "-L",
            "module-pipe-sink use_system_clock_for_timing=yes " + format.Arguments() +
                " sink_name=beep file=" + m_fifo.toStdString()};
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable(*entry);
            if (!variable.starts_with("HOME=") && !variable.starts_with("PULSE_RUNTIME_PATH=") &&
                !variable.starts_with("PULSE_STATE_PATH=")) {
                environment.emplace_back(variable);
            }
        }
        for (const char* name : {"HOME=", "PULSE_RUNTIME_PATH=", "PULSE_STATE_PATH="}) {
            environment.push_back(name + dir.toStdString());
        }
        const auto pointers = [](const std::vector<std::string>& strings) {
            std::vector<char*> result;
            for (const std::string& string : strings) {
                result.push_back(const_cast<char*>(string.c_str()));
            }
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        const int log = ::open(QFile::encodeName(m_log).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
        if (::posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(log);
    }
    ~SoundServer() {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        const bool ended = QTest::qWaitFor([this] { return !Running(); }, 3000);
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Empty when the server accepts clients; otherwise why it does not.
    QString WaitUntilReady() {
        if (m_pid <= 0) {
            return "pulseaudio did not start";
        }
        const bool ready = QTest::qWaitFor([this] { return Accepts(); }, 10000);
        if (!ready) {
            QFile log(m_log);
            log.open(QIODevice::ReadOnly);
            return "pulseaudio did not open " + m_socket + ":\n" +
                   QString::fromLocal8Bit(log.readAll());
        }
        return {};
    }
    QString Socket() const { return m_socket; }
    QString Fifo() const { return m_fifo; }
    QString RuntimeDir() const { return m_dir.path(); }
    const SinkFormat& Format() const { return m_format; }

private:
    bool Running() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
        }
        return m_pid > 0;
    }
    bool Accepts() {
        if (!Running()) {
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_socket);
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const bool ok =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok && QFile::exists(m_fifo);
    }

    const SinkFormat m_format;
    QTemporaryDir m_dir;
    QString m_socket;
    QString m_fifo;
    QString m_log;
    pid_t m_pid = -1;
};

class SoundSinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SoundServer;
        const QString problem = server->WaitUntilReady();
        ASSERT_TRUE(problem.isEmpty()) << "cannot run the sound server: " << problem.toStdString();
        // ALSA's "default" device goes to the sound server that these name; ALSA reads its
        // configuration on first use, after this.
        qputenv("PULSE_SERVER", ("unix:" + server->Socket()).toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", server->RuntimeDir().toLocal8Bit());
        recorder = new PipeRecorder(server->Fifo(), server->Format());
        ASSERT_TRUE(recorder->Running()) << "cannot read the sink's pipe";
    }
    static void TearDownTestSuite() {
        delete recorder;
        recorder = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(recorder, nullptr) << "the sound server did not start";
        m_from = recorder->Samples().size();
    }

    std::vector<Burst> BurstsSinceStart() {
        const std::vector<std::int16_t> all = recorder->Samples();
        return FindBursts(std::vector<std::int16_t>(all.begin() + m_from, all.end()));
    }

    static inline SoundServer* server = nullptr;
    static inline PipeRecorder* recorder = nullptr;
    std::size_t m_from = 0;
};

} // namespace sound_sink
