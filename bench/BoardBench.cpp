// The station board under load: MODULES modules, each publishing as orteva-dazi-rec does at
// RATE frames a second (numerics once a second, the pleth four times a second), through a real
// mosquitto to the board's window in this process. Prints the board's CPU share (this process
// only: the modules publish from a child process) and how often each tile's trace advanced.
//   board_bench MODULES RATE SECONDS [FIGURE_SUFFIX]
#include "MosquittoBroker.h"

#include "board/BoardSubscriber.h"
#include "board/ui/BoardWindow.h"
#include "publish/Payloads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <mosquitto.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
constexpr auto kPlethPeriod = 250ms;
// Time for connecting and the first painting, kept out of the measured span.
constexpr double kWarmUpSeconds = 3.0;

// Eight modules share a station: module 10 becomes station-1/module-2.
std::string Topic(int module, const char* leaf) {
    return "orteva-dazi/station-" + std::to_string(module / 8) + "/module-" +
           std::to_string(module % 8) + "/" + leaf;
}

// The child: every module's messages on their schedule, until killed.
[[noreturn]] void Publish(int port, int modules, double rate) {
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    mosquitto_username_pw_set(client, MosquittoBroker::kUser, MosquittoBroker::kPassword);
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "board_bench: the modules cannot connect\n");
        // Leaves without running exit handlers the child inherited from the parent's process.
        std::_Exit(1);
    }
    const auto send = [&](const std::string& topic, const QByteArray& payload, int qos,
                          bool retained) {
        mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.constData(), qos, retained);
    };
    const publish::Identity identity{"orteva-dazi-rec", "bench", "/dev/pts/0"};
    for (int module = 0; module < modules; ++module) {
        // Retained, so a board that subscribes after this message still receives it.
        send(Topic(module, "status"),
             publish::StatusPayload("online", identity, std::chrono::system_clock::now()), 1, true);
    }
    // The samples in a quarter of a second, rounded: a rate of 60 gives 15, and 75 gives 19 from
    // 18.75. The 0.25 has to stay in step with kPlethPeriod.
    const auto perBurst = static_cast<std::size_t>(std::lround(rate * 0.25));
    std::vector<std::uint32_t> samples(perBurst);
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t burst = 0;; ++burst) {
        const auto now = std::chrono::system_clock::now();
        for (int module = 0; module < modules; ++module) {
            for (std::size_t index = 0; index < perBurst; ++index) {
                // Time follows from the running sample number, so the wave goes on without a jump
                // from one burst to the next. Adding the module number shifts each module by a
                // second, so the traces differ.
                const double t = static_cast<double>(burst * perBurst + index) / rate + module;
                // Swings between 500 and 3500 at 7.5 radians a second, about 72 beats a minute.
                samples[index] = static_cast<std::uint32_t>(2000 + 1500 * std::sin(t * 7.5));
            }
            send(Topic(module, "pleth"), publish::PlethPayload(now, rate, burst, samples), 0,
                 false);
            // Four bursts make a second, so numerics go out on bursts 0, 4, 8 and so on; burst 8
            // carries second 2.
            if (burst % 4 == 0) {
                TrendSecond second;
                second.second = static_cast<std::uint32_t>(burst / 4);
                second.spo2 = 95 + module % 4;
                second.pulse = 60 + module;
                second.pi = 15;
                second.status = 0x4B;
                send(Topic(module, "numerics"), publish::NumericsPayload(second, 830, now), 1,
                     true);
            }
        }
        // Counts from the previous deadline, not from the present time, so the time spent
        // publishing does not add up to a drift. After a late burst the sleep is shorter or
        // returns at once.
        next += kPlethPeriod;
        std::this_thread::sleep_until(next);
    }
}

// User and system time of all threads in this process since it started. Only the difference
// between two readings is meaningful for the measurement.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Copies the counters by module, so that a later reading can be compared with this one.
std::map<board::ModuleKey, std::uint64_t> Advances(const board::BoardWindow& window) {
    std::map<board::ModuleKey, std::uint64_t> advances;
    for (const auto& [key, module] : window.Board().Modules()) {
        advances[key] = module.trace.Advances();
    }
    return advances;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs("usage: board_bench MODULES RATE SECONDS [FIGURE_SUFFIX]\n", stderr);
        return 2;
    }
    const int modules = std::atoi(argv[1]);
    const double rate = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    const std::string suffix = argc > 4 ? argv[4] : "";
    MosquittoBroker broker;
    // Forks before the QApplication and the subscriber are made, so the child carries no copy of
    // either.
    const pid_t publisher = fork();
    if (publisher == 0) {
        // Does not return, so the child never reaches the code below.
        Publish(broker.Port(), modules, rate);
    }

    QApplication app(argc, argv);
    board::BoardWindow window("orteva-dazi");
    std::string reason;
    board::BoardSubscriber subscriber(
        {*publish::ParseBrokerUrl("mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()), reason),
         MosquittoBroker::kPassword, ""});
    subscriber.SetMessagesHandler(
        [&](std::vector<board::ReceivedMessage> messages) { window.Receive(std::move(messages)); });
    subscriber.Start();
    window.show();
    // Runs the event loop while it waits, so the window goes on receiving and painting; a plain
    // sleep would stop both.
    QTest::qWait(static_cast<int>(kWarmUpSeconds * 1000));

    const auto before = Advances(window);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(static_cast<int>(seconds * 1000));
    // Uses the time that really passed, since the wait may overrun what was asked.
    const double elapsed = wall.nsecsElapsed() * 1e-9;
    const double cpu = CpuSeconds() - cpuBefore;
    std::vector<double> rates;
    for (const auto& [key, count] : Advances(window)) {
        const auto was = before.find(key);
        // From 12 to 52 in 10 seconds is 4.0 a second. A module that appeared only during the
        // measurement counts from zero.
        rates.push_back(static_cast<double>(count - (was == before.end() ? 0 : was->second)) /
                        elapsed);
    }
    // The publisher loops for ever, so it has to be killed; waitpid then collects it.
    kill(publisher, SIGKILL);
    waitpid(publisher, nullptr, 0);
    std::sort(rates.begin(), rates.end());
    std::printf("board_tiles%s %zu\n", suffix.c_str(), rates.size());
    std::printf("board_cpu_percent%s %.2f\n", suffix.c_str(), 100.0 * cpu / elapsed);
    if (!rates.empty()) {
        std::printf("board_trace_min_per_s%s %.1f\n", suffix.c_str(), rates.front());
        // With an even number of tiles this is the upper of the two middle rates: the third lowest
        // of four.
        std::printf("board_trace_median_per_s%s %.1f\n", suffix.c_str(), rates[rates.size() / 2]);
    }
    // Fails unless there is exactly one tile for each module, so a run in which some never showed
    // up is not taken for a good one.
    return static_cast<int>(rates.size()) == modules ? 0 : 1;
}
