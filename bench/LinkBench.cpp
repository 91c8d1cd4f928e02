// Figures of the whole receive path: the real window and channel, opened on a pseudo-terminal
// that the simulator (or this program, playing the module) feeds. One measurement per run;
// scripts/bench runs each several times and reports the median. Prints "name value" lines.
//
//   link_bench flood SIM SECONDS  throughput and the longest stall of the event thread
//   link_bench screen FRAMES RATE last byte written to trace step and beat marker on the X
//                                 server's pixels, and beat to the beep's first samples in a
//                                 sound server's pipe sink, at RATE frames a second
//   link_bench close SIM CYCLES   Close under a flooded line
//   link_bench startup            start-up to the first painted window (ORTEVA_LAUNCH_NS: the
//                                 CLOCK_REALTIME nanoseconds at which the launcher started us)
#include "CountingMonitor.h"
#include "DamageObserver.h"
#include "PacedModule.h"
#include "Pty.h"
#include "SimProcess.h"
#include "SoundSink.h"
#include "monitor/TraceGeometry.h"
#include "res/Templates.h"
#include "sound/BeepPlayerFactory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// The first change seen on the screen at or after `from` that `covers` accepts, within a second.
std::optional<double> FirstSeen(const std::vector<DamageObserver::Damage>& seen,
                                Clock::time_point from,
                                const std::function<bool(const DamageObserver::Damage&)>& covers) {
    auto it = std::lower_bound(
        seen.begin(), seen.end(), from,
        [](const DamageObserver::Damage& d, Clock::time_point t) { return d.seen < t; });
    for (; it != seen.end() && it->seen - from < 1s; ++it) {
        if (covers(*it)) {
            return Milliseconds(it->seen - from);
        }
    }
    return std::nullopt;
}

int ScreenLatency(std::uint64_t frames, double framesPerSecond) {
    // A sound server of our own whose sink writes into a pipe in real time, as in the sound
    // tests; ALSA's default device goes to it. The sink writes blocks of 4096 bytes, so a sound
    // reaches the pipe up to one block's length after the server mixed it: in 32-bit float on
    // eight channels a block lasts 2.9 ms (read from the pipe with timestamps: one block every
    // 2.90 ms; the tests' 16-bit mono, one every 46.4 ms). The played mono sound is copied to
    // every channel; the first is measured.
    sound_sink::SoundServer sound({sound_sink::SinkFormat::Sample::Float32, sound_sink::kRate, 8});
    if (const QString problem = sound.WaitUntilReady(); !problem.isEmpty()) {
        std::fprintf(stderr, "screen: %s\n", qPrintable(problem));
        return 1;
    }
    qputenv("PULSE_SERVER", ("unix:" + sound.Socket()).toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", sound.RuntimeDir().toLocal8Bit());
    sound_sink::PipeRecorder speaker(sound.Fifo(), sound.Format());

    Pty line;
    CountingMonitor window(PortOn(line.SlavePath()), MakeBeepPlayer(&QApplication::beep));
    window.Create();
    window.show();
    Click(window, IDC_OPEN);
    SpinUntil([] { return false; }, 500ms); // the first paint settles
    DamageObserver screen(static_cast<std::uint32_t>(window.winId()));
    if (!screen.Watching()) {
        return 1;
    }
    const QWidget* markerLabel = window.GetDlgItem(IDC_BEEP);
    const QRect marker(markerLabel->mapTo(&window, QPoint(0, 0)), markerLabel->size());
    const std::uint32_t firstX = window.TraceX();
    const std::uint64_t decodedBefore = window.decodedFrames;

    std::vector<double> steps;
    std::vector<double> markers;
    std::vector<double> sounds;
    std::uint64_t unseen = 0;
    // When the window began to handle each frame's batch.
    std::vector<Clock::time_point> handled(frames);
    std::uint64_t handledFrames = 0;
    window.afterBatch = [&] {
        for (; handledFrames < std::min(window.decodedFrames - decodedBefore, frames);
             ++handledFrames) {
            handled[handledFrames] = window.batchStart;
        }
    };
    {
        sim::ModuleSetup setup;
        setup.frameRate = static_cast<unsigned>(framesPerSecond);
        PacedModule module(line, frames, setup);
        if (!SpinUntil([&] { return window.decodedFrames - decodedBefore >= frames; })) {
            return 1;
        }
        SpinUntil([] { return false; }, 200ms); // the last paints reach the server
        module.Join();
        const auto seen = screen.Seen();
        // Each beep's first loud samples, and when they came out of the sink.
        std::vector<Clock::time_point> beeps;
        const int sinkRate = sound.Format().rate;
        for (const sound_sink::Burst& burst : sound_sink::FindBursts(speaker.Samples(), sinkRate)) {
            beeps.push_back(speaker.ArrivalOf(
                static_cast<std::size_t>(burst.startMs * sinkRate / 1000.0 + 0.5)));
        }
        // The X server reports a paint as the bounds of what it copies, which may hold more
        // than the trace. A frame's step is in the first change over its column (or over the
        // marker, for a beat) after the window began to handle the frame's batch: the paint of
        // the batch before went out a pause earlier, and Xvfb reports a paint within a
        // millisecond.
        const auto firstSeen = [&](std::uint64_t index,
                                   const QRect& area) -> std::optional<double> {
            const auto latency =
                FirstSeen(seen, handled[index], [&](const DamageObserver::Damage& d) {
                    return QRect(d.x, d.y, d.width, d.height).intersects(area);
                });
            if (!latency) {
                ++unseen;
                return std::nullopt;
            }
            return *latency + Milliseconds(handled[index] - module.Written()[index]);
        };
        Clock::time_point lastBeat{};
        for (std::uint64_t index = 0; index < frames; ++index) {
            const int x =
                static_cast<int>(kTraceLeft + (firstX - kTraceLeft + index) % kTraceCycle);
            const QRect column(x, kTraceEraseTop, 1, kTraceBaseline - kTraceEraseTop);
            if (const auto latency = firstSeen(index, column)) {
                steps.push_back(*latency);
            }
            // A beat while the marker still shows the last one changes nothing on the screen.
            const auto written = module.Written()[index];
            if (module.Beat(index)) {
                if (written - lastBeat > 300ms) {
                    if (const auto latency = firstSeen(index, marker)) {
                        markers.push_back(*latency);
                    }
                    const auto beep = std::lower_bound(beeps.begin(), beeps.end(), written);
                    if (beep != beeps.end() && *beep - written < 1s) {
                        sounds.push_back(Milliseconds(*beep - written));
                    } else {
                        ++unseen;
                    }
                }
                lastBeat = written;
            }
        }
    }
    window.Destroy();
    if (steps.empty() || markers.empty() || sounds.empty() || unseen > frames / 100) {
        std::fprintf(stderr, "screen: %zu steps, %zu markers, %zu beeps, %llu never seen\n",
                     steps.size(), markers.size(), sounds.size(),
                     static_cast<unsigned long long>(unseen));
        return 1;
    }
    const int rate = static_cast<int>(framesPerSecond);
    std::printf("screen_median_ms_%d %.3f\n", rate, Percentile(steps, 0.5));
    std::printf("screen_p99_ms_%d %.3f\n", rate, Percentile(steps, 0.99));
    std::printf("marker_p99_ms_%d %.3f\n", rate, Percentile(markers, 0.99));
    std::printf("beep_median_ms_%d %.3f\n", rate, Percentile(sounds, 0.5));
    std::printf("beep_p99_ms_%d %.3f\n", rate, Percentile(sounds, 0.99));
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
    // As the program does: every paint would wait for an X round trip otherwise.
    qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    if (mode == "flood" && argc == 4) {
        return Flood(argv[2], std::atoi(argv[3]));
    }
    if (mode == "screen" && argc == 4) {
        return ScreenLatency(std::strtoull(argv[2], nullptr, 10), std::atof(argv[3]));
    }
    if (mode == "close" && argc == 4) {
        return CloseUnderLoad(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: link_bench flood SIM SECONDS | close SIM CYCLES "
                         "| screen FRAMES RATE | startup\n");
    return 2;
}
