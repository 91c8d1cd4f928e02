// orteva-dazi-rec as a program, against the module simulator.
#include "../record/SignalReader.h"
#include "RecorderProcess.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The recorder as a child process.
class Recorder : public RecorderProcess {
public:
    explicit Recorder(std::vector<std::string> options)
        : RecorderProcess(ORTEVA_REC_EXECUTABLE, std::move(options)) {}
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orteva-rec-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path Folder(const std::string& name) const { return m_folder / name; }

private:
    fs::path m_folder;
};

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        if (!line.empty() && line.back() == ',') {
            fields.emplace_back();
        }
        rows.push_back(fields);
    }
    return rows;
}

// Waits until the file holds at least `rows` lines.
bool WaitForRows(const fs::path& file, std::size_t rows) {
    const auto deadline = Clock::now() + 15s;
    while (CsvRows(ReadAll(file)).size() < rows) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::vector<std::vector<std::string>> WithoutTime(std::vector<std::vector<std::string>> rows) {
    for (auto& row : rows) {
        if (row.size() > 1) {
            row.erase(row.begin() + 1);
        }
    }
    return rows;
}

TEST_F(RecorderTest, ACaptureReplayedThroughTheSimulatorRecordsTheSameFrames) {
    const fs::path first = Folder("first");
    {
        SimProcess sim(ORTEVA_SIM_EXECUTABLE,
                       {"--start-on-command", "--script", "normal:1,motion:1,finger-off:1"});
        Recorder recorder(
            {"--device", sim.Path(), "--out", first, "--avg", "4", "--duration", "3"});
        ASSERT_EQ(recorder.Wait(), 0) << recorder.Stderr();
    }
    const fs::path second = Folder("second");
    SimProcess replay(ORTEVA_SIM_EXECUTABLE,
                      {"--replay", (first / "capture.bin").string(), "--start-on-command"});
    Recorder recorder({"--device", replay.Path(), "--out", second, "--avg", "4"});
    // The replay ends, the link goes silent, and the recorder says so as it ends.
    EXPECT_EQ(recorder.Wait(), 3) << recorder.Stderr();

    const auto original = CsvRows(ReadAll(first / "frames.csv"));
    const auto replayed = CsvRows(ReadAll(second / "frames.csv"));
    ASSERT_GT(original.size(), 200u);
    EXPECT_EQ(WithoutTime(original), WithoutTime(replayed));
}

TEST_F(RecorderTest, SigtermFinishesEveryFileAndTrendRowsGoToStdout) {
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {});
    const fs::path out = Folder("term");
    Recorder recorder({"--device", sim.Path(), "--out", out, "--csv", "-", "--gain", "manual"});
    ASSERT_TRUE(WaitForRows(out / "trend.csv", 3)) << recorder.Stderr();
    recorder.Signal(SIGTERM);
    ASSERT_EQ(recorder.Wait(), 0) << recorder.Stderr();

    const std::string trend = ReadAll(out / "trend.csv");
    EXPECT_EQ(recorder.Stdout(), trend);
    EXPECT_EQ(trend.rfind("time,spo2,pulse,pi,status\n", 0), 0u);
    EXPECT_TRUE(sim.StderrContains("sim: command 1MANU"));
    // A finished signal file states its number of data records in its header.
    const std::string header = ReadAll(out / "signals.edf").substr(0, 256);
    ASSERT_EQ(header.size(), 256u);
    EXPECT_GE(std::atoi(header.substr(236, 8).c_str()), 2) << header.substr(236, 8);
    // The trends' summary is written beside the files and printed where the rows are not.
    const std::string summary = ReadAll(out / "summary.json");
    EXPECT_NE(summary.find("\"spo2_min\": 98"), std::string::npos) << summary;
    EXPECT_NE(recorder.Stderr().find(summary), std::string::npos) << recorder.Stderr();
    EXPECT_EQ(ReadAll(out / "events.csv"), "time,kind,value,text\n");
}

// The writer's fault reaches the event thread, which ends the program with status 1.
TEST_F(RecorderTest, AFolderThatCannotBeMadeStopsTheRecordingWithStatusOne) {
    std::ofstream(Folder("plain-file")) << "x";
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {});
    Recorder recorder({"--device", sim.Path(), "--out", Folder("plain-file") / "out"});
    EXPECT_EQ(recorder.Wait(), 1) << recorder.Stderr();
    EXPECT_NE(
        recorder.Stderr().find("recording stopped: " + (Folder("plain-file") / "out").string() +
                               ": " + std::strerror(ENOTDIR)),
        std::string::npos)
        << recorder.Stderr();
}

// A file that fails as the recording ends still reaches stderr and the exit status.
TEST_F(RecorderTest, AFileThatCannotBeFinishedAtTheEndEndsWithStatusOneNamingIt) {
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {});
    const fs::path out = Folder("late");
    Recorder recorder({"--device", sim.Path(), "--out", out});
    ASSERT_TRUE(WaitForRows(out / "trend.csv", 2)) << recorder.Stderr();
    std::ofstream(out / "summary.json") << "another program's";
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Wait(), 1) << recorder.Stderr();
    EXPECT_NE(recorder.Stderr().find("recording stopped: summary.json: " +
                                     std::string(std::strerror(EEXIST))),
              std::string::npos)
        << recorder.Stderr();
    EXPECT_EQ(ReadAll(out / "summary.json"), "another program's");
}

TEST_F(RecorderTest, AFolderHoldingAnyPartOfARecordingIsRefusedBeforeThePortOpens) {
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {});
    for (const char* part : {"signals.edf", "capture.bin", "summary.json"}) {
        const fs::path folder = Folder(std::string("earlier-") + part);
        fs::create_directories(folder);
        std::ofstream(folder / part) << "an earlier recording's";
        Recorder recorder({"--device", sim.Path(), "--out", folder});
        EXPECT_EQ(recorder.Wait(), 1) << part;
        EXPECT_NE(recorder.Stderr().find(folder.string() + " already holds a recording (" + part),
                  std::string::npos)
            << recorder.Stderr();
        EXPECT_EQ(ReadAll(folder / part), "an earlier recording's");
        EXPECT_FALSE(fs::exists(folder / "frames.csv"));
    }
}

TEST_F(RecorderTest, ASilentLinkEndsWithStatusThreeUnlessReconnecting) {
    // A module that waits for a command never sends a frame to a recorder that sends none.
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--start-on-command"});
    Recorder silent({"--device", sim.Path(), "--out", Folder("silent"), "--wait-first", "0.5"});
    EXPECT_EQ(silent.Wait(), 3) << silent.Stderr();
    EXPECT_NE(silent.Stderr().find("no frame came from the module within 0.5 s"), std::string::npos)
        << silent.Stderr();
    EXPECT_TRUE(fs::exists(Folder("silent") / "signals.edf"));
    // The silence raised the link-lost alert, which the end cleared; the summary says so too.
    const auto events = CsvRows(ReadAll(Folder("silent") / "events.csv"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1][1], "raise:link-lost");
    EXPECT_EQ(events[2][1], "clear:link-lost");
    const std::string summary = ReadAll(Folder("silent") / "summary.json");
    EXPECT_NE(summary.find("\"valid_seconds\": 0"), std::string::npos) << summary;
    EXPECT_NE(silent.Stderr().find(summary), std::string::npos) << silent.Stderr();

    Recorder patient(
        {"--device", sim.Path(), "--out", Folder("patient"), "--reconnect", "--duration", "1.5"});
    EXPECT_EQ(patient.Wait(), 0) << patient.Stderr();
}

TEST_F(RecorderTest, AModuleThatStartsLateIsWaitedForThenWatchedAsUsual) {
    // Two seconds of silence from the open, then frames, then silence again.
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--script", "silence:2,normal:2,silence:60"});
    Recorder late({"--device", sim.Path(), "--out", Folder("late")});
    EXPECT_EQ(late.Wait(), 3) << late.Stderr();
    EXPECT_NE(late.Stderr().find("the link went silent"), std::string::npos) << late.Stderr();
    EXPECT_GT(CsvRows(ReadAll(Folder("late") / "frames.csv")).size(), 100u);
    const auto events = CsvRows(ReadAll(Folder("late") / "events.csv"));
    ASSERT_EQ(events.size(), 3u) << "the wait for the first frame is no lost link";
    EXPECT_GT(std::stod(events[1][0]), 1.5) << "lost after the frames, not while waiting for them";
}

TEST_F(RecorderTest, WithReconnectAReplugOpensTheDeviceAgainAndSetsItUpAnew) {
    const std::string link = Folder("module").string();
    auto sim = std::make_unique<SimProcess>(ORTEVA_SIM_EXECUTABLE,
                                            std::vector<std::string>{"--link", link});
    const fs::path out = Folder("replug");
    Recorder recorder({"--device", link, "--out", out, "--reconnect", "--avg", "8"});
    ASSERT_TRUE(WaitForRows(out / "trend.csv", 2)) << recorder.Stderr();
    EXPECT_TRUE(sim->StderrContains("sim: command 2AVG2"));

    sim->Kill(SIGKILL);                  // unplugged
    std::this_thread::sleep_for(1500ms); // silent long enough for the watchdog
    const std::size_t before = CsvRows(ReadAll(out / "frames.csv")).size();
    sim = std::make_unique<SimProcess>(ORTEVA_SIM_EXECUTABLE,
                                       std::vector<std::string>{"--link", link}); // plugged in
    EXPECT_TRUE(WaitForRows(out / "frames.csv", before + 50)) << recorder.Stderr();
    const auto deadline = Clock::now() + 5s;
    while (!sim->StderrContains("sim: command 2AVG2") && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(sim->StderrContains("sim: command 2AVG2")) << "set up as asked, again";
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Wait(), 0) << recorder.Stderr();
}

std::size_t SecondsIn(const QJsonObject& signalFile) {
    return static_cast<std::size_t>(signalFile["signals"]["SpO2"]["values"].toArray().size());
}

TEST_F(RecorderTest, AKilledRecorderLeavesEveryFileWholeUpToTheLastSecondOnceRepaired) {
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {});
    const fs::path out = Folder("killed");
    Recorder recorder({"--device", sim.Path(), "--out", out});
    const auto started = Clock::now();
    ASSERT_TRUE(WaitForRows(out / "trend.csv", 7)) << recorder.Stderr();
    recorder.Signal(SIGKILL);
    recorder.Wait();
    const double ran = std::chrono::duration<double>(Clock::now() - started).count();

    const std::string frames = ReadAll(out / "frames.csv");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), '\n') << "a row was cut";
    const auto rows = CsvRows(frames);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 14u);
    }
    // Rows reach the file at least once a second; the margin covers a busy machine.
    EXPECT_GT(std::stod(rows.back()[1]), ran - 3.0);
    const auto trendRows = CsvRows(ReadAll(out / "trend.csv"));
    for (const auto& row : trendRows) {
        ASSERT_EQ(row.size(), 5u);
    }
    // The signal file went out record by record; the repair states their count.
    EXPECT_FALSE(fs::exists(out / "summary.json"));
    Recorder repair({"--repair", out});
    ASSERT_EQ(repair.Wait(), 0) << repair.Stderr();
    EXPECT_NE(repair.Stdout().find((out / "signals.edf").string() + ": "), std::string::npos)
        << repair.Stdout();
    const QJsonObject signalFile = ReadWithMne(out / "signals.edf");
    ASSERT_FALSE(signalFile.isEmpty()) << "MNE could not read the file";
    EXPECT_EQ(signalFile["signals"]["Pleth"]["rate"].toDouble(), 100.0);
    // Every second of trend.csv but the last, which may not have had all its frames yet.
    EXPECT_GE(SecondsIn(signalFile) + 2, trendRows.size() - 1);
    EXPECT_NE(ReadAll(out / "summary.json").find("\"spo2_min\": 98"), std::string::npos);

    // Without the signal file and the summary, both come back from the capture.
    fs::remove(out / "signals.edf");
    fs::remove(out / "summary.json");
    Recorder rebuild({"--repair", out});
    ASSERT_EQ(rebuild.Wait(), 0) << rebuild.Stderr();
    EXPECT_NE(rebuild.Stdout().find((out / "signals.edf").string() + ": rebuilt from capture.bin"),
              std::string::npos)
        << rebuild.Stdout();
    const QJsonObject rebuilt = ReadWithMne(out / "signals.edf");
    EXPECT_EQ(rebuilt["signals"]["Pleth"]["rate"].toDouble(), 100.0);
    EXPECT_GE(SecondsIn(rebuilt) + 1, trendRows.size() - 1);
    EXPECT_NE(ReadAll(out / "summary.json").find("\"spo2_min\": 98"), std::string::npos);

    Recorder nothing({"--repair", Folder("nothing")});
    EXPECT_EQ(nothing.Wait(), 1);
    EXPECT_NE(nothing.Stderr().find("holds no recording"), std::string::npos) << nothing.Stderr();
}

TEST_F(RecorderTest, EventsReachTheirFileWhileTheRecorderRuns) {
    // With --reconnect a silent link raises the link-lost alert and frames clear it again.
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--script", "normal:2,silence:3"});
    const fs::path out = Folder("events");
    Recorder recorder({"--device", sim.Path(), "--out", out, "--reconnect"});
    ASSERT_TRUE(WaitForRows(out / "events.csv", 3)) << recorder.Stderr();
    recorder.Signal(SIGKILL);
    recorder.Wait();
    const auto rows = CsvRows(ReadAll(out / "events.csv"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "raise:link-lost");
    EXPECT_EQ(rows[2][1], "clear:link-lost");
    EXPECT_LT(std::stod(rows[1][0]), std::stod(rows[2][0]));
    EXPECT_FALSE(fs::exists(out / "summary.json")) << "a killed recorder wrote its end";
}

TEST(RecorderArguments, HelpVersionAndBadArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* output; // expected at the start of stdout or stderr
    };
    const std::vector<Case> cases{
        {{"--help"}, 0, "usage: orteva-dazi-rec"},
        {{"--version"}, 0, "orteva-dazi-rec "},
        {{}, 2, "orteva-dazi-rec: --device is required"},
        {{"--device", "/dev/null", "--avg", "3"}, 2, "orteva-dazi-rec: bad value for --avg"},
        {{"--device", "/dev/null", "--csv", "out.csv"}, 2, "orteva-dazi-rec: bad value for --csv"},
        {{"--device", "/dev/null", "--gain", "loud"}, 2, "orteva-dazi-rec: bad value"},
        {{"--device", "/dev/null", "--duration", "0"}, 2, "orteva-dazi-rec: bad value"},
        {{"--bogus"}, 2, "orteva-dazi-rec: unknown argument: --bogus\n"},
        {{"--device", "/dev/null", "--out"}, 2, "orteva-dazi-rec: missing value for --out\n"},
        {{"--device=/dev/null", "--device", "/dev/zero"},
         2,
         "orteva-dazi-rec: --device given twice\n"},
    };
    for (const Case& c : cases) {
        Recorder recorder(c.arguments);
        EXPECT_EQ(recorder.Wait(), c.status) << c.arguments.size();
        const std::string said = c.status == 0 ? recorder.Stdout() : recorder.Stderr();
        EXPECT_EQ(said.rfind(c.output, 0), 0u) << said;
        if (c.status == 2) {
            // The reason's one line, then the usage line.
            const std::size_t usage = said.find('\n') + 1;
            EXPECT_EQ(said.find("usage: orteva-dazi-rec ", usage), usage) << said;
            EXPECT_EQ(said.find('\n', usage), said.size() - 1) << said;
        }
    }
}

TEST_F(RecorderTest, EachBadLineOfTheSettingsFileCostsOneStderrLine) {
    const fs::path config = Folder("config");
    const fs::path file = config / "orteva-dazi" / "orteva-dazi.conf";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[ports]\nLPT1=/dev/lp0\n[alarms]\nspo2_low=low\n";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedConfig =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // No such device: the recorder ends at once, after reading its settings.
    Recorder recorder({"--device", "/dev/orteva-no-such-port", "--out", Folder("out")});
    savedConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1)
                : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(recorder.Wait(), 1);
    const std::string said = recorder.Stderr();
    const std::string prefix = "orteva-dazi-rec: " + file.string() + ": ";
    for (const char* problem :
         {"ignoring [ports] LPT1: not a port name (COM1..COM200, TELNET)\n",
          "[alarms] spo2_low=low ignored: not a whole number from 50 to 100\n"}) {
        EXPECT_NE(said.find(prefix + problem), std::string::npos) << said;
    }
}

} // namespace
