// Publishing from many modules at once: MODULES modules written at 192 frames a second on
// pseudo-terminals, each read by an orteva-dazi-rec --publish to one local mosquitto, and one
// subscriber to all of them. One measurement per run; scripts/bench runs it several times and
// reports the median. Prints "name_MODULES value" lines.
//
//   publish_bench REC MODULES SECONDS
//
// A module's frames all carry a pleth sample, and it publishes them in order, so the k-th
// sample received is the k-th frame written: from that frame's last byte to the message's
// arrival is the sample's latency.
#include "MosquittoBroker.h"
#include "PacedModule.h"
#include "Pty.h"
#include "RecorderProcess.h"
#include "Subscriber.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Serves both as the simulated module's pace and as the factor from seconds to frames, so that a
// run lasts as long as was asked.
constexpr unsigned kFrameRate = 192;
// Must match the --station value given to the recorders. With a module name and a slash it makes
// the base that Compare matches topics against, such as orteva-dazi/bench/m0/.
const char* const kStation = "orteva-dazi/bench/";

// The one source of a module's name: the recorder's folder, its --module argument and the topics
// compared afterwards all depend on the same spelling.
std::string ModuleName(std::size_t index) {
    return "m" + std::to_string(index);
}

// User and system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts after the last closing one. That leaves the state, field 3 of the line, as the
    // first word, and field 14 becomes the 12th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // From the state on: utime and stime are the 12th and 13th.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) {
            utime = std::stol(field);
        } else if (i == 13) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// A payload that is no JSON object gives an empty object, so lookups in it yield an empty string
// or 0 instead of failing.
QJsonObject Json(const ReceivedMessage& message) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
}

// Losses of one module as Compare finds them, or their sums over all modules in Run: seconds
// without numerics, finger events that did not arrive, and frames without a pleth sample.
struct ModuleFigures {
    std::uint64_t numericsLost = 0;
    std::uint64_t eventsLost = 0;
    std::uint64_t plethLost = 0;
};

// From a frame's last byte written to its sample's message at the subscriber: for every sample,
// and for the newest of each message (what the way through the broker adds to the batching).
struct Latencies {
    std::vector<double> samples;
    std::vector<double> newest;
};

// What one module's subscriber saw against what was written; the latencies join `latencies`.
ModuleFigures Compare(const PacedModule& module, const std::vector<ReceivedMessage>& messages,
                      const std::string& base, Latencies& latencies) {
    ModuleFigures figures;
    // Points into the caller's messages, so that sorting moves no payloads; that vector must stay
    // unchanged meanwhile.
    std::vector<const ReceivedMessage*> pleth;
    std::vector<qint64> seconds;
    std::map<std::string, std::int64_t> eventsMissing;
    // The finger counts as present before the first frame, so only changes call for an event.
    // Frames with the finger in, in, out, out, in expect one finger-off and one finger-on.
    bool fingerIn = true;
    for (std::size_t index = 0; index < module.Written().size(); ++index) {
        if (module.FingerIn(index) != fingerIn) {
            fingerIn = module.FingerIn(index);
            ++eventsMissing[fingerIn ? "finger-on" : "finger-off"];
        }
    }
    for (const ReceivedMessage& message : messages) {
        if (message.topic == base + "pleth") {
            pleth.push_back(&message);
        } else if (message.topic == base + "numerics") {
            // Times are cut to whole seconds, so 12.000 and 12.950 count as the same one.
            seconds.push_back(
                QDateTime::fromString(Json(message)["time"].toString(), Qt::ISODateWithMs)
                    .toMSecsSinceEpoch() /
                1000);
        } else if (message.topic == base + "events") {
            const std::string kind = Json(message)["kind"].toString().toStdString();
            // Kinds that the written frames do not call for are left out of the count.
            if (eventsMissing.count(kind) != 0) {
                --eventsMissing[kind];
            }
        }
    }
    for (const auto& [kind, missing] : eventsMissing) {
        // Clamped for each kind on its own, so a surplus finger-on cannot hide a lost finger-off.
        figures.eventsLost += static_cast<std::uint64_t>(std::max<std::int64_t>(missing, 0));
    }
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    if (!seconds.empty()) {
        // Counts the gaps between the first and last second received: 10, 11 and 13 span four
        // seconds with three present, so one is lost. The duplicates must be gone by now, or they
        // would fill gaps.
        figures.numericsLost =
            static_cast<std::uint64_t>(seconds.back() - seconds.front() + 1) - seconds.size();
    }

    // Ordered by the publisher's sequence, not by arrival, because the sample count below relies
    // on the order of writing.
    std::sort(pleth.begin(), pleth.end(), [](const auto* a, const auto* b) {
        return Json(*a)["sequence"].toInteger() < Json(*b)["sequence"].toInteger();
    });
    // Index of the current batch's first sample, and so of its frame. With batches of 48, the
    // third starts at 96 and its sample k = 5 belongs to frame 101.
    std::uint64_t sample = 0;
    bool aligned = true;
    const auto& written = module.Written();
    for (std::size_t i = 0; i < pleth.size(); ++i) {
        const QJsonObject batch = Json(*pleth[i]);
        const auto count = static_cast<std::uint64_t>(batch["samples"].toArray().size());
        // Once a sequence differs from its position, as 3 does in 0, 1, 3, samples no longer map
        // to known frames. The flag then stays false and the module adds no more latencies, while
        // its samples are still counted for the loss.
        aligned = aligned && batch["sequence"].toInteger() == static_cast<qint64>(i);
        // The last batch goes out only when the recorder stops.
        for (std::uint64_t k = 0; aligned && i + 1 < pleth.size() && k < count; ++k) {
            if (sample + k < written.size()) {
                const double latency = std::chrono::duration<double, std::milli>(
                                           pleth[i]->received - written[sample + k])
                                           .count();
                latencies.samples.push_back(latency);
                // The last sample of a batch is its newest, having waited the least for the batch
                // to fill.
                if (k + 1 == count) {
                    latencies.newest.push_back(latency);
                }
            }
        }
        sample += count;
    }
    // Compared before subtracting, since the unsigned difference would wrap if more samples than
    // frames came in.
    figures.plethLost = written.size() > sample ? written.size() - sample : 0;
    return figures;
}

// Brings up the broker, the subscriber and one recorder per module, writes all modules' frames in
// parallel, stops the recorders and compares what arrived with what was written. Returns 1 when a
// recorder does not come online or exits with an error, and then prints no figures.
int Run(const std::string& recorder, std::size_t modules, int seconds) {
    MosquittoBroker broker;
    Subscriber subscriber(broker.Port(), "bench");
    std::this_thread::sleep_for(500ms); // subscribed
    const fs::path out = broker.Folder() / "recordings";
    // Held by pointer so that each Pty keeps its address while the vector grows: the PacedModule
    // threads write through references to them. Declared before the recorders and the paced
    // modules, the lines are also destroyed after them.
    std::vector<std::unique_ptr<Pty>> lines;
    std::vector<std::unique_ptr<RecorderProcess>> recorders;
    for (std::size_t i = 0; i < modules; ++i) {
        lines.push_back(std::make_unique<Pty>());
        recorders.push_back(std::make_unique<RecorderProcess>(
            recorder,
            std::vector<std::string>{"--device", lines.back()->SlavePath(), "--out",
                                     (out / ModuleName(i)).string(), "--publish",
                                     "mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()),
                                     "--password-file", broker.PasswordFile().string(), "--station",
                                     "bench", "--module", ModuleName(i), "--reconnect"}));
    }
    const auto online = [&](const std::vector<ReceivedMessage>& messages) {
        std::size_t count = 0;
        for (const ReceivedMessage& message : messages) {
            count +=
                message.topic.ends_with("/status") && Json(message)["state"].toString() == "online";
        }
        return count >= modules;
    };
    // No frame is written before this, so connecting to the broker does not count in the
    // latencies.
    if (!subscriber.WaitFor(online, 60s)) {
        std::fprintf(stderr, "publish_bench: not every recorder came online\n%s",
                     recorders.front()->Stderr().c_str());
        return 1;
    }

    // Read once everything is online, which leaves the start-up's processor time out of the
    // percentages.
    std::vector<long> startTicks;
    for (const auto& rec : recorders) {
        startTicks.push_back(CpuTicks(rec->Pid()));
    }
    const long brokerStart = CpuTicks(broker.Pid());
    const auto start = Clock::now();
    sim::ModuleSetup setup;
    setup.frameRate = kFrameRate;
    // A finger taken off now and then: two events every ten seconds.
    setup.script = *sim::ParseScript("normal:8,finger-off:2");
    // For 30 seconds this is 5760 frames for each module.
    const auto frames = static_cast<std::uint64_t>(seconds) * kFrameRate;
    std::vector<std::unique_ptr<PacedModule>> paced;
    for (const auto& line : lines) {
        paced.push_back(std::make_unique<PacedModule>(*line, frames, setup));
    }
    // The writing threads fill their times and status bytes without a lock, so Compare may read
    // them only after this join.
    for (const auto& module : paced) {
        module->Join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long recorderTicks = 0;
    for (std::size_t i = 0; i < modules; ++i) {
        // Taken while the recorders still run, because a process's /proc entry goes away once it
        // has ended and been waited for. The ticks also cover about the same span as elapsed.
        recorderTicks += CpuTicks(recorders[i]->Pid()) - startTicks[i];
    }
    const long brokerTicks = CpuTicks(broker.Pid()) - brokerStart;

    // The recorders read the last frames.
    const auto drained = Clock::now() + 10s;
    for (const auto& line : lines) {
        int unread = 0;
        // FIONREAD tells how many bytes still wait on the recorder's side of the terminal. A
        // failing call ends the wait for that line too.
        while (::ioctl(line->SlaveFd(), FIONREAD, &unread) == 0 && unread > 0 &&
               Clock::now() < drained) {
            std::this_thread::sleep_for(10ms);
        }
    }
    // An empty queue only means that the bytes were read; this leaves the recorders a moment to
    // handle them.
    std::this_thread::sleep_for(100ms);
    // All are signalled before the first is waited for, so they shut down side by side.
    for (const auto& rec : recorders) {
        rec->Signal(SIGTERM);
    }
    std::uint64_t dropped = 0;
    for (const auto& rec : recorders) {
        if (rec->Wait() != 0) {
            std::fprintf(stderr, "publish_bench: a recorder failed\n%s", rec->Stderr().c_str());
            return 1;
        }
        std::smatch said;
        // The match refers into the string it searched, so the text is kept in a variable while
        // the number is read. A recorder that prints no such line adds nothing.
        const std::string text = rec->Stderr();
        if (std::regex_search(text, said, std::regex(R"(not published: (\d+) pleth samples)"))) {
            dropped += std::stoull(said[1]);
        }
    }
    const auto offline = [&](const std::vector<ReceivedMessage>& messages) {
        std::size_t count = 0;
        for (const ReceivedMessage& message : messages) {
            count += message.topic.ends_with("/status") &&
                     Json(message)["state"].toString() == "offline";
        }
        return count >= modules;
    };
    // If the statuses do not all come in time, the figures are made from what has arrived.
    subscriber.WaitFor(offline, 30s);

    const std::vector<ReceivedMessage> messages = subscriber.Messages();
    ModuleFigures lost;
    Latencies latencies;
    // Losses are summed, while latencies go into one pool, so the percentiles are over all
    // modules' samples and not averages of each module's own.
    for (std::size_t i = 0; i < modules; ++i) {
        const ModuleFigures module =
            Compare(*paced[i], messages, kStation + ModuleName(i) + "/", latencies);
        lost.numericsLost += module.numericsLost;
        lost.eventsLost += module.eventsLost;
        lost.plethLost += module.plethLost;
    }
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    // The module count becomes part of the name: with 8 modules a line reads pub_pleth_lost_8
    // 0.000.
    const auto print = [&](const char* name, double value) {
        std::printf("%s_%zu %.3f\n", name, modules, value);
    };
    print("pub_numerics_lost", static_cast<double>(lost.numericsLost));
    print("pub_events_lost", static_cast<double>(lost.eventsLost));
    print("pub_pleth_lost", static_cast<double>(lost.plethLost));
    print("pub_pleth_dropped", static_cast<double>(dropped)); // by the publishers, of those lost
    print("pub_latency_median_ms", Percentile(latencies.samples, 0.5));
    print("pub_latency_p99_ms", Percentile(latencies.samples, 0.99));
    print("pub_newest_median_ms", Percentile(latencies.newest, 0.5));
    print("pub_newest_p99_ms", Percentile(latencies.newest, 0.99));
    // The average for one recorder, as a share of one processor: 300 ticks at 100 a second, over
    // 30 seconds and 2 modules, make 5 percent. The broker's figure below is not divided, as one
    // broker serves all modules.
    print("pub_rec_cpu_percent",
          100.0 * static_cast<double>(recorderTicks) / hz / elapsed / static_cast<double>(modules));
    print("pub_broker_cpu_percent", 100.0 * static_cast<double>(brokerTicks) / hz / elapsed);
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    // Wrong usage exits with 2, which keeps it apart from the 1 of a failed run.
    if (argc != 4) {
        std::fprintf(stderr, "usage: publish_bench REC MODULES SECONDS\n");
        return 2;
    }
    return Run(argv[1], std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));
}
