// The writer thread on real files: what it writes, and how it stops on a fault.
#include "RecordTestSupport.h"
#include "record/CaptureFormat.h"
#include "record/CsvFormat.h"
#include "record/RecordFiles.h"

#include <gtest/gtest.h>

#include <edflib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <set>

// Drives RecordWriter against real folders and reads back what it left, for a run that ends well
// and for the ways a recording can stop. Rows go in through Push on the test's thread, while the
// files and any fault come from the writer's own thread, so a test either polls with a deadline or
// lets the writer be destroyed before it looks. Some tests change state of the whole process, such
// as the file size limit, a signal's action or the global pipes, and put it back at their end.
extern char** environ;

namespace {
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The row follows from the index alone, so a test can rebuild an expected row later instead of
// keeping what it pushed. Index 149 gives 1490 ms and a pleth of 149, printed as 1.490 and 149; pi
// counts tenths, so 21 prints as 2.1.
FrameRow Frame(std::uint64_t index) {
    FrameRow row;
    row.frame = index;
    row.time = milliseconds(10 * static_cast<long>(index));
    row.type = '1';
    row.pleth = static_cast<std::uint32_t>(index);
    row.bar = 3;
    row.status = 0x03;
    row.spo2 = 98;
    row.pulse = 60;
    row.pi = 21;
    return row;
}

TEST(RecordWriter, WritesEveryRecordAndFinishesTheFiles) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "2026-01-02_03-04-05";
    FaultCatcher faults;
    {
        // The files are read only after this block has destroyed the writer; faults is declared
        // outside it, so that the handler still has its object while the writer ends.
        RecordWriter writer(folder, std::chrono::system_clock::now(), faults.Handler());
        ASSERT_TRUE(writer.Push(CaptureRead{milliseconds(3), {0x02, 0x31}}));
        ASSERT_TRUE(writer.Push(CaptureRead{milliseconds(8), {0x03}}));
        for (std::uint64_t index = 0; index < 150; ++index) {
            ASSERT_TRUE(writer.Push(Frame(index)));
        }
        // Only spo2 is set: the readings left empty must come out as empty fields, not as zeros.
        TrendSecond second;
        second.spo2 = 98;
        ASSERT_TRUE(writer.Push(second));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(20), "Command 2AVG1", std::nullopt}));
        writer.Finish();
        // Finish closes the queue. The push after it is refused without counting as a fault, and
        // the frames file must not show this row.
        EXPECT_FALSE(writer.Push(Frame(150)));
    }
    EXPECT_EQ(faults.Count(), 0u);

    const auto frames = Lines(ReadText(folder / kFramesFile));
    // The heading and 150 rows, so frame n stands at index n + 1: frame 149 at 150.
    ASSERT_EQ(frames.size(), 151u);
    EXPECT_EQ(frames[1], "0,0.000,1,0,3,03,0,98,60,2.1,,,,");
    EXPECT_EQ(frames[150], "149,1.490,1,149,3,03,0,98,60,2.1,,,,");
    EXPECT_EQ(Lines(ReadText(folder / kTrendFile)),
              (std::vector<std::string>{"time,spo2,pulse,pi,status", "0,98,,,"}));

    std::ifstream in(folder / kCaptureFile, std::ios::binary);
    capture::Reader reader(in);
    std::string error;
    ASSERT_TRUE(reader.ReadHeader(error)) << error;
    capture::Read read;
    // The reads must keep the boundaries they were pushed with: two bytes, then one, then the end,
    // not three bytes joined.
    ASSERT_EQ(reader.Next(read, error), capture::Reader::Result::Read);
    EXPECT_EQ(read.time, milliseconds(3));
    EXPECT_EQ(read.bytes, (std::vector<std::uint8_t>{0x02, 0x31}));
    ASSERT_EQ(reader.Next(read, error), capture::Reader::Result::Read);
    EXPECT_EQ(read.bytes, std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(reader.Next(read, error), capture::Reader::Result::End);

    EXPECT_GT(fs::file_size(folder / kSignalsFile), 256u);
}

TEST(RecordWriter, FlushesWhileRunning) {
    TempFolder temp;
    RecordWriter writer(temp.Path(), std::chrono::system_clock::now(), nullptr);
    ASSERT_TRUE(writer.Push(Frame(0)));
    // A killed program loses at most the last second: the row reaches the file on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Two lines are the heading and the row. The deadline turns a writer that does not flush into
    // a failed check below instead of a test that hangs.
    while (Lines(ReadText(temp.Path() / kFramesFile)).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_EQ(Lines(ReadText(temp.Path() / kFramesFile)).size(), 2u);
}

// Hands over far fewer rows than the queue holds, so that only the disk or the folder can stop
// the recording, however slowly the writer runs; the fault it reported.
std::optional<RecordFault> RecordUntilStopped(const fs::path& folder, FaultCatcher& faults) {
    RecordWriter writer(folder, std::chrono::system_clock::now(), faults.Handler());
    for (std::uint64_t index = 0; index < 200; ++index) {
        // The result is ignored, since the writer thread may stop the recording before, during or
        // after this loop.
        writer.Push(Frame(index));
    }
    // The order matters: the writer fails on its own thread, so Stopped and the refused push are
    // checked only once the fault has been asked for.
    const std::optional<RecordFault> fault = faults.First();
    EXPECT_TRUE(writer.Stopped());
    EXPECT_FALSE(writer.Push(Frame(200)));
    return fault;
}

// A limit on file sizes stands in for a full disk: a write past it fails, after writing what
// fits, as on a full disk. It holds for the whole test program until restored.
class FileSizeLimit {
public:
    // Saves the old limit and signal action, and ignores SIGXFSZ before the limit drops: the
    // signal's default action would end the whole test program at the first write past it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        rlimit limit = m_saved;
        // Only the soft limit moves. The hard one stays where it was, so even an ordinary user may
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Goes back in the reverse order: the limit rises first, so that the signal's earlier action
    // is never in force together with the low limit.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the saved state a second time, perhaps while another limit is meant to
    // hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(RecordWriter, AFullDiskStopsTheRecordingAndEveryFileKeepsWhatItHoldsWhole) {
    TempFolder temp;
    FaultCatcher faults;
    {
        // Room for part of the rows, and for the signal file's header and two of its records.
        const FileSizeLimit limit(3000);
        // Declared after the limit and so destroyed before it: whatever the writer still writes
        // while ending meets the limit too.
        RecordWriter writer(temp.Path(), std::chrono::system_clock::now(), faults.Handler());
        for (std::uint64_t index = 0; index < 300; ++index) {
            writer.Push(Frame(index));
        }
    }
    // The writer is gone, so no fault can still be on its way and there is nothing to wait for.
    const auto fault = faults.First(std::chrono::seconds(0));
    ASSERT_TRUE(fault);
    EXPECT_EQ(faults.Count(), 1u);
    // Two files run into the limit, but they make one fault that names both.
    EXPECT_EQ(fault->file, std::string(kFramesFile) + ", " + kSignalsFile);
    // A write past the limit gives EFBIG, where a disk that is really full would give ENOSPC.
    EXPECT_EQ(fault->reason, std::strerror(EFBIG));

    const std::string frames = ReadText(temp.Path() / kFramesFile);
    ASSERT_FALSE(frames.empty());
    // The write that crossed the limit may have put part of a row into the file; the file must end
    // at a line break all the same.
    EXPECT_EQ(frames.back(), '\n') << "a row was cut";
    const auto rows = Lines(frames);
    EXPECT_GT(rows.size(), 10u);
    for (std::size_t index = 1; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index] + "\n", csv::FramesRow(Frame(index - 1)));
    }
    // The signal file holds the records that fitted, and says how many.
    edf_hdr_struct header{};
    ASSERT_EQ(edfopen_file_readonly((temp.Path() / kSignalsFile).c_str(), &header,
                                    EDFLIB_DO_NOT_READ_ANNOTATIONS),
              0);
    EXPECT_EQ(header.datarecords_in_file, 2);
    edfclose_file(header.handle);
}

TEST(RecordWriter, AFolderRemovedWhileRecordingStopsTheRecordingAtTheNextFlush) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "session";
    FaultCatcher faults;
    RecordWriter writer(folder, std::chrono::system_clock::now(), faults.Handler());
    ASSERT_TRUE(writer.Push(Frame(0)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the writer to make its files. If the folder were removed any earlier, the writer
    // could create it afterwards and carry on without a fault.
    while (!fs::exists(folder / kFramesFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    fs::remove_all(folder);
    std::uint64_t index = 1;
    // Open files that have been deleted still take writes, so no write error ends this loop; it
    // runs until the writer finds the folder gone, or the deadline passes.
    while (writer.Push(Frame(index)) && std::chrono::steady_clock::now() < deadline) {
        ++index;
        std::this_thread::sleep_for(milliseconds(10));
    }
    const auto fault = faults.First();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->file, folder.string());
    EXPECT_EQ(fault->reason, "the folder was removed while recording");
    // Noticed within about a flush period, not at the end.
    EXPECT_LT(index, 300u);
}

TEST(RecordWriter, AnExistingFileIsNeverReplaced) {
    // Either file alone must be enough to stop the recording, so each turn puts just one of them
    // in the way.
    for (const char* file : {kFramesFile, kSignalsFile}) {
        SCOPED_TRACE(file);
        TempFolder temp;
        std::ofstream(temp.Path() / file) << "an earlier recording's";
        FaultCatcher faults;
        {
            RecordWriter writer(temp.Path(), std::chrono::system_clock::now(), faults.Handler());
            writer.Push(Frame(0));
        }
        const auto fault = faults.First(std::chrono::seconds(0));
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->file, file);
        EXPECT_EQ(fault->reason, std::strerror(EEXIST));
        EXPECT_EQ(ReadText(temp.Path() / file), "an earlier recording's");
    }
}

TEST(RecordWriter, AFolderThatCannotBeMadeStopsTheRecording) {
    TempFolder temp;
    std::ofstream(temp.Path() / "plain-file") << "x";
    FaultCatcher faults;
    // A path that leads through a plain file fails with ENOTDIR for root as well, so this case
    // needs no second user.
    const auto fault = RecordUntilStopped(temp.Path() / "plain-file" / "session", faults);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->file.find("plain-file"), std::string::npos);
    EXPECT_EQ(fault->reason, std::strerror(ENOTDIR));
}

// Root writes into any folder, so the permission case also runs as an ordinary user.
constexpr char kFolderVariable[] = "ORTEVA_RECORD_UNWRITABLE";

// As root, the test makes a folder, starts its own program again as an ordinary user with the
// folder's path in the environment, and judges by the exit status. The second run finds the
// variable set, passes over that branch and does the real check. An ordinary user without the
// variable goes straight to the check, in a folder made here.
TEST(RecordWriter, AnUnwritableFolderStopsTheRecording) {
    const char* given = std::getenv(kFolderVariable);
    if (given == nullptr && ::geteuid() == 0) {
        TempFolder temp;
        fs::permissions(temp.Path(), fs::perms::all); // the ordinary user may enter and delete
        const fs::path folder = temp.Path() / "read-only";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        const std::string filter =
            "--gtest_filter=RecordWriter.AnUnwritableFolderStopsTheRecording";
        const std::string variable = std::string(kFolderVariable) + "=" + folder.string();
        // setpriv changes the user and group and drops the other groups, then starts the test
        // program. The link is resolved here because, once setpriv runs, /proc/self/exe would name
        // setpriv itself.
        std::vector<std::string> arguments{"setpriv",
                                           "--reuid=65534",
                                           "--regid=65534",
                                           "--clear-groups",
                                           fs::read_symlink("/proc/self/exe"),
                                           filter};
        // These pointers lead into the strings of arguments, which must stay unchanged until the
        // spawn.
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> env{const_cast<char*>(variable.c_str())};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            env.push_back(*entry);
        }
        env.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(posix_spawnp(&child, "setpriv", nullptr, nullptr, argv.data(), env.data()), 0);
        int status = 0;
        // Waiting keeps temp alive for as long as the second run uses the folder in it, and gives
        // the status checked next.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run as an ordinary user failed";
        return;
    }
    TempFolder temp;
    fs::path folder = given != nullptr ? fs::path(given) : temp.Path() / "read-only";
    if (given == nullptr) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    FaultCatcher faults;
    const auto fault = RecordUntilStopped(folder, faults);
    ASSERT_TRUE(fault);
    // Every file the recording could not make.
    EXPECT_EQ(fault->file, std::string(kFramesFile) + ", " + kTrendFile + ", " + kCaptureFile +
                               ", " + kEventsFile + ", " + kSignalsFile);
    EXPECT_EQ(fault->reason, std::strerror(EACCES));
}

// Holds a thread inside a signal handler until released: a disk that stalls its writer.
int g_entered[2];
int g_release[2];
// Tells through g_entered that the thread is held, then blocks until a byte comes through
// g_release. It uses only write and read, which a signal handler may call, and the pipes are
// globals because a handler receives nothing but the signal number.
void HoldThread(int) {
    char byte = 0;
    [[maybe_unused]] const ssize_t told = ::write(g_entered[1], "h", 1);
    [[maybe_unused]] const ssize_t released = ::read(g_release[0], &byte, 1);
}

// The thread ids are the names under /proc/self/task. A set keeps them sorted, as set_difference
// requires of both its ranges.
std::set<std::string> Threads() {
    std::set<std::string> threads;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        threads.insert(entry.path().filename().string());
    }
    return threads;
}

TEST(RecordWriter, AStalledDiskFillsTheQueueAndStopsTheRecordingWithoutBlocking) {
    TempFolder temp;
    ASSERT_EQ(::pipe2(g_entered, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(g_release, O_CLOEXEC), 0);
    // The handler must be in place before the signal is sent, since the default action of SIGUSR1
    // ends the process.
    struct sigaction hold {};
    hold.sa_handler = HoldThread;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &hold, &saved), 0);
    FaultCatcher faults;
    constexpr std::size_t kCapacity = 8;
    {
        // The ids from before and after the construction differ by the writer's thread, which is
        // how the test learns which one to stall.
        const auto before = Threads();
        RecordWriter writer(temp.Path(), std::chrono::system_clock::now(), faults.Handler(),
                            kCapacity);
        std::vector<std::string> started;
        std::ranges::set_difference(Threads(), before, std::back_inserter(started));
        ASSERT_EQ(started.size(), 1u);
        // Once the writer waits for records, the disk stalls.
        std::this_thread::sleep_for(milliseconds(100));
        // tgkill reaches exactly this thread; a signal sent to the process could be handled by any
        // of its threads, this one included.
        ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), std::stoi(started.front()), SIGUSR1), 0);
        char byte = 0;
        // Returns once the handler holds the writer, so from here on nothing leaves the queue.
        ASSERT_EQ(::read(g_entered[0], &byte, 1), 1);

        std::size_t accepted = 0;
        // Eight rows fill the queue and the ninth, index 8, is refused, which leaves accepted at
        // 8. The second condition ends the loop even if no push were refused.
        while (writer.Push(Frame(accepted)) && accepted <= kCapacity) {
            ++accepted;
        }
        EXPECT_EQ(accepted, kCapacity);
        EXPECT_TRUE(writer.Stopped());
        const auto fault = faults.First();
        ASSERT_TRUE(fault);
        EXPECT_NE(fault->reason.find("does not keep up"), std::string::npos) << fault->reason;

        // The disk comes back: the writer ends without writing more rows.
        ASSERT_EQ(::write(g_release[1], "r", 1), 1);
        writer.Finish();
        // The byte written to g_release has to come before this wait, or the handler would hold
        // the thread for good.
        writer.Wait();
    }
    // Only the heading: the eight rows that the queue had accepted are dropped once the recording
    // has stopped.
    EXPECT_EQ(ReadText(temp.Path() / kFramesFile), csv::FramesHeader());
    EXPECT_EQ(faults.Count(), 1u);
    ::sigaction(SIGUSR1, &saved, nullptr);
    for (const int fd : {g_entered[0], g_entered[1], g_release[0], g_release[1]}) {
        ::close(fd);
    }
}

} // namespace
