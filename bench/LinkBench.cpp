// Figures of the whole receive path: the real window and channel, opened on a pseudo-terminal
// that the simulator (or this program, playing the module) feeds. One measurement per run;
// scripts/bench runs each several times and reports the median. Prints "name value" lines.
//
//   link_bench flood SIM SECONDS  throughput and the longest stall of the event thread
//   link_bench latency FRAMES     last byte written to trace step drawn, at the line's pace
//   link_bench close SIM CYCLES   Close under a flooded line
//   link_bench startup            start-up to the first painted window (ORTEVA_LAUNCH_NS: the
//                                 CLOCK_REALTIME nanoseconds at which the launcher started us)
#include "CountingMonitor.h"
#include "Pty.h"
#include "SimModule.h"
#include "SimProcess.h"
#include "Templates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kLineFramesPerSecond = 192;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Runs the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& condition, Clock::duration limit = 120s) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

PortResolver PortOn(const std::string& path) {
    PortResolver ports;
    ports.AddMapping(QStringLiteral("COM1=%1").arg(QString::fromStdString(path)));
    return ports;
}

void Click(CMonitorDlg& window, int id) {
    static_cast<QAbstractButton*>(window.GetDlgItem(id))->click();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// How late a 1 ms timer fires tells how long the event thread was kept from its loop.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void Start() {
        m_last = Clock::now();
        m_longest = {};
        m_timer.start(1);
    }
    double LongestMs() const { return Milliseconds(m_longest); }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

int Flood(const std::string& simulator, int seconds) {
    SimProcess sim(simulator, {"--flood"});
    CountingMonitor window(PortOn(sim.Path()));
    window.Create();
    StallMeter stalls;
    Click(window, IDC_OPEN);
    // Timed from the first frame on, so the simulator's start does not count.
    if (!SpinUntil([&] { return window.decodedFrames > 0; })) {
        return 1;
    }
    const std::uint64_t first = window.decodedFrames;
    const auto start = Clock::now();
    stalls.Start();
    SpinUntil([] { return false; }, std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("throughput_fps %.0f\n",
                static_cast<double>(window.decodedFrames - first) / elapsed);
    std::printf("stall_max_ms %.2f\n", stalls.LongestMs());
    window.Destroy();
    return 0;
}

int Latency(std::uint64_t frames) {
    Pty line;
    CountingMonitor window(PortOn(line.SlavePath()));
    window.Create();
    Click(window, IDC_OPEN);

    // The module's own frames, written at the line's pace by a thread of their own.
    std::vector<std::atomic<std::int64_t>> written(frames);
    std::vector<double> latencies;
    latencies.reserve(frames);
    window.afterBatch = [&] {
        const auto now = Clock::now().time_since_epoch().count();
        for (std::uint64_t index = latencies.size(); index < window.decodedFrames; ++index) {
            latencies.push_back(static_cast<double>(now - written[index].load()) / 1e6);
        }
    };
    std::thread module([&] {
        sim::SimModule simulated(sim::ModuleSetup{});
        std::vector<std::uint8_t> bytes;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / kLineFramesPerSecond));
        auto next = Clock::now();
        for (std::uint64_t index = 0; index < frames; ++index) {
            bytes.clear();
            simulated.Tick(bytes);
            written[index] = Clock::now().time_since_epoch().count();
            line.Write(bytes.data(), bytes.size());
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    const bool complete = SpinUntil([&] { return latencies.size() >= frames; });
    module.join();
    window.Destroy();
    if (!complete) {
        return 1;
    }
    std::printf("latency_median_ms %.3f\n", Percentile(latencies, 0.5));
    std::printf("latency_p99_ms %.3f\n", Percentile(latencies, 0.99));
    return 0;
}

int CloseUnderLoad(const std::string& simulator, int cycles) {
    SimProcess sim(simulator, {"--flood"});
    CountingMonitor window(PortOn(sim.Path()));
    window.Create();
    std::vector<double> closes;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Click(window, IDC_OPEN);
        const std::uint64_t before = window.handledBatches;
        if (!SpinUntil([&] { return window.handledBatches > before + 2; }, 20s)) {
            return 1;
        }
        const auto start = Clock::now();
        Click(window, IDC_CLOSE);
        closes.push_back(Milliseconds(Clock::now() - start));
    }
    window.Destroy();
    std::printf("close_max_ms %.2f\n", *std::max_element(closes.begin(), closes.end()));
    std::printf("close_median_ms %.3f\n", Percentile(closes, 0.5));
    return 0;
}

// Start-up as the user sees it: from the launch to the window's first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            nanoseconds = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
        }
        return false;
    }
    bool painted = false;
    std::int64_t nanoseconds = 0;
};

int Startup(int argc, char* argv[]) {
    const char* launched = std::getenv("ORTEVA_LAUNCH_NS");
    if (launched == nullptr) {
        return 2;
    }
    QApplication application(argc, argv);
    CMonitorDlg window;
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.Create();
    window.show();
    if (!SpinUntil([&] { return firstPaint.painted; }, 30s)) {
        return 1;
    }
    std::printf("startup_ms %.1f\n",
                static_cast<double>(firstPaint.nanoseconds - std::atoll(launched)) / 1e6);
    window.Destroy();
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") {
        return Startup(argc, argv);
    }
    QApplication application(argc, argv);
    if (mode == "flood" && argc == 4) {
        return Flood(argv[2], std::atoi(argv[3]));
    }
    if (mode == "latency" && argc == 3) {
        return Latency(std::strtoull(argv[2], nullptr, 10));
    }
    if (mode == "close" && argc == 4) {
        return CloseUnderLoad(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: link_bench flood SIM SECONDS | latency FRAMES | close SIM CYCLES "
                         "| startup\n");
    return 2;
}
