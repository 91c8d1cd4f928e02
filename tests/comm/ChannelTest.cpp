#include "CommTestPeer.h"
#include "CommTestSupport.h"
#include "Pty.h"
#include "comm/GatherPace.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <sstream>

using namespace std::chrono_literals;

namespace {
constexpr auto kCloseBound = 100ms;
constexpr int kWaitMs = 3000;

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        comm.SetDeviceLookup(Mapping(QStringLiteral("COM1"), pty.SlavePath()));
    }
    void TearDown() override { comm.Close(); }

    int Open(std::uint8_t port = 1, std::uint32_t baud = 38400, std::uint8_t byteSize = 8,
             std::uint8_t parity = 0, std::uint8_t stopBits = 0) {
        comm.SetParams(port, baud, byteSize, parity, stopBits);
        comm.SetTargetWindow(&receiver);
        comm.CreateEvents();
        return comm.OpenPort();
    }
    // Runs the event loop a pass at a time until done() holds. A pass delivers only what was
    // ready when it began, so a batch the reader hands over in reply to one handled in a pass
    // waits for the next pass.
    template <class Predicate> bool Dispatch(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            QCoreApplication::processEvents();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    // Leaves the reader waiting in its hand-over of these bytes, not yet dispatched: they queue
    // up while a first byte's batch is being handled.
    void HoldReaderInHandOver(Pty& line, const std::vector<std::uint8_t>& bytes) {
        receiver.duringNextBatch = [&] {
            EXPECT_TRUE(line.Write(bytes));
            EXPECT_TRUE(WaitQueued(line.SlaveFd(), static_cast<int>(bytes.size())));
        };
        const std::size_t handled = receiver.batches.size();
        ASSERT_TRUE(line.Write({0x10}));
        ASSERT_TRUE(Dispatch([&] { return receiver.batches.size() == handled + 1; }));
        ASSERT_TRUE(CommTestPeer::WaitForHandOver(comm));
    }
    bool WaitForBytes(std::size_t count) {
        return QTest::qWaitFor([&] { return receiver.ByteCount() >= count; }, kWaitMs);
    }
    // Runs the event loop as an application's runs, asleep until the reader hands something
    // over, until that many bytes have been handled or the time is up.
    bool SleepUntilHandedOver(std::size_t count, std::chrono::seconds limit) {
        QTimer clock;
        clock.start(20);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (receiver.ByteCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    // Lets the event thread run for a while, dispatching whatever is posted.
    static void Spin(std::chrono::milliseconds time) {
        QTest::qWait(static_cast<int>(time.count()));
    }

    Pty pty;
    CComm comm;
    Receiver receiver{comm};
};

// The descriptor limit as it is, and one that leaves exactly one descriptor free.
std::pair<rlimit, rlimit> OneFreeDescriptorLimit() {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe) + 1;
    return {saved, tight};
}

std::chrono::milliseconds TimedClose(CComm& comm) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.Close(), 1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// CPU ticks (user + system) the thread of that name has used so far; -1 when there is none.
long ThreadCpuTicks(const std::string& name) {
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream commFile("/proc/self/task/" + task.toStdString() + "/comm");
        std::string threadName;
        std::getline(commFile, threadName);
        if (threadName != name) {
            continue;
        }
        std::ifstream statFile("/proc/self/task/" + task.toStdString() + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int number = 3; fields >> field; ++number) {
            if (number == 14) {
                utime = std::stol(field);
            } else if (number == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    }
    return -1;
}
} // namespace

TEST_F(ChannelTest, OpenSetsTheLineRaw38400EightNoneOneWithoutFlowControl) {
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(comm.m_bConnected, 1u);

    const termios settings = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&settings), B38400);
    EXPECT_TRUE(cfgetispeed(&settings) == B38400 || cfgetispeed(&settings) == B0);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT),
              0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
}

TEST_F(ChannelTest, StoredLineParametersOtherThanPortAndBaudRateAreNotApplied) {
    struct Case {
        std::uint8_t byteSize, parity, stopBits;
    };
    for (const Case c : {Case{7, 0, 0}, Case{8, 2, 0}, Case{8, 0, 2}, Case{5, 1, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << int(c.byteSize) << ' ' << int(c.parity) << ' ' << int(c.stopBits));
        ASSERT_EQ(Open(1, 38400, c.byteSize, c.parity, c.stopBits), 1);
        const termios settings = pty.SlaveTermios();
        EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
        comm.Close();
    }
}

TEST_F(ChannelTest, ControlAndFlowCharactersPassUnchangedBothWays) {
    ASSERT_EQ(Open(), 1);
    const std::vector<std::uint8_t> bytes = {0x00, 0x02, 0x03, 0x11, 0x13, 0xFF, '\r', '\n', 0x7F};

    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(WaitForBytes(bytes.size()));
    Spin(50ms);
    EXPECT_EQ(receiver.Bytes(), bytes);

    EXPECT_EQ(comm.WritePort(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 1);
    EXPECT_EQ(pty.Read(bytes.size(), 1000ms), bytes);
    EXPECT_TRUE(pty.Drain(50ms).empty()) << "nothing echoed or added";
}

TEST_F(ChannelTest, ThreeThousandQueuedBytesArriveInOrderAtMost1024AtATime) {
    ASSERT_EQ(Open(), 1);
    // All 3000 queue up while the first byte's batch is being handled.
    std::vector<std::uint8_t> bulk(3000);
    std::iota(bulk.begin(), bulk.end(), std::uint8_t{0});
    receiver.duringNextBatch = [&] {
        EXPECT_TRUE(pty.Write(bulk));
        EXPECT_TRUE(WaitQueued(pty.SlaveFd(), 3000));
    };
    ASSERT_TRUE(pty.Write({0xA5}));

    ASSERT_TRUE(WaitForBytes(3001));
    Spin(50ms);
    std::vector<std::uint8_t> expected{0xA5};
    expected.insert(expected.end(), bulk.begin(), bulk.end());
    EXPECT_EQ(receiver.Bytes(), expected);

    std::vector<std::uint32_t> sizes;
    for (const Receiver::Batch& batch : receiver.batches) {
        EXPECT_EQ(batch.lastRead, batch.bytes.size());
        sizes.push_back(batch.lastRead);
    }
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{1, 1024, 1024, 952}));
}

TEST_F(ChannelTest, ARead1024BytesIsSeenWholeFromAnySlot) {
    // Counts at a slot other than 0, a few bytes before they wrap at 2^32.
    for (const std::uint32_t start : {0u, 5u, 1023u, 0xFFFFFFFFu - 2u}) {
        SCOPED_TRACE(start);
        CommTestPeer::SetCounts(comm, start, start);
        receiver.batches.clear();
        ASSERT_EQ(Open(), 1);

        std::vector<std::uint8_t> block(1024);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        receiver.duringNextBatch = [&] {
            EXPECT_TRUE(pty.Write(block));
            EXPECT_TRUE(WaitQueued(pty.SlaveFd(), 1024));
        };
        ASSERT_TRUE(pty.Write({0x5A}));

        ASSERT_TRUE(WaitForBytes(1025));
        ASSERT_EQ(receiver.batches.size(), 2u);
        EXPECT_EQ(receiver.batches[1].lastRead, 1024u);
        EXPECT_EQ(receiver.batches[1].bytes, block);
        comm.Close();
        EXPECT_EQ(CommTestPeer::Head(comm), start + 1025u);
        EXPECT_EQ(CommTestPeer::Tail(comm), CommTestPeer::Head(comm));
    }
}

TEST_F(ChannelTest, AnOpenThatFailsNamesTheDeviceAndTheReason) {
    comm.SetDeviceLookup(Mapping(QStringLiteral("COM1"), "/dev/orteva-no-such-port"));
    // The channel says nothing itself; it tells whoever asked, once for each failure.
    std::vector<std::string> told;
    comm.SetOpenFailureReport([&](const CComm::OpenFailure& failure) {
        told.push_back(failure.Describe().toStdString());
    });
    StderrCapture err;
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(comm.m_bConnected, 0u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              "cannot open /dev/orteva-no-such-port: " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(comm.LastOpenFailure().error, ENOENT);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(comm.Close(), 1);
}

TEST_F(ChannelTest, ADeviceThatIsNoTerminalIsRefused) {
    comm.SetDeviceLookup(Mapping(QStringLiteral("COM1"), "/dev/null"));
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(comm.m_bConnected, 0u);
    EXPECT_NE(comm.LastOpenFailure().Describe().indexOf(QStringLiteral("/dev/null")), -1);
}

TEST_F(ChannelTest, EveryNotificationCarriesThePortNumberAndZero) {
    for (const std::uint8_t port : {1, 9, 200, 201, 255}) {
        SCOPED_TRACE(int(port));
        const QString name = PortResolver::LogicalName(port);
        comm.SetDeviceLookup(Mapping(name, pty.SlavePath()));
        ASSERT_EQ(Open(port), 1);
        ASSERT_TRUE(pty.Write({0x42}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.batches.empty(); }, kWaitMs));
        EXPECT_EQ(receiver.batches.back().wParam, port);
        EXPECT_EQ(receiver.batches.back().lParam, 0);
        receiver.batches.clear();
        comm.Close();
    }
}

TEST_F(ChannelTest, TelnetPortsOpenOnlyWhenMapped) {
    for (const std::uint8_t port : {201, 255}) {
        SCOPED_TRACE(int(port));
        comm.SetDeviceLookup(Lookup(PortResolver{}));
        EXPECT_EQ(Open(port), 0);
        EXPECT_EQ(comm.LastOpenFailure().Describe(),
                  QStringLiteral("cannot open TELNET: no device is mapped to it"));
    }
}
TEST_F(ChannelTest, CloseWhileTheReaderWaitsInItsHandOverIsPromptAndNothingIsHandledLater) {
    ASSERT_EQ(Open(), 1);
    HoldReaderInHandOver(pty, {0x02, 0x41, 0x03});
    ASSERT_EQ(receiver.batches.size(), 1u);

    EXPECT_LT(TimedClose(comm), kCloseBound);
    EXPECT_EQ(comm.m_bConnected, 0u);

    Spin(100ms);
    EXPECT_EQ(receiver.batches.size(), 1u);
    EXPECT_EQ(receiver.refused, 0) << "an aborted hand-over is not even delivered";
    // The discarded batch does not stay behind in the ring.
    EXPECT_EQ(CommTestPeer::Head(comm), 1u);
    EXPECT_EQ(CommTestPeer::Tail(comm), 1u);

    // A new open does not revive it either.
    ASSERT_EQ(Open(), 1);
    Spin(50ms);
    EXPECT_EQ(receiver.batches.size(), 1u);
    ASSERT_TRUE(pty.Write({0x55}));
    ASSERT_TRUE(WaitForBytes(2));
    EXPECT_EQ(receiver.batches.back().bytes, std::vector<std::uint8_t>{0x55});
}

TEST_F(ChannelTest, CloseIsPromptInEveryStateOfTheReader) {
    using State = CommTestPeer::ReaderState;
    for (const State state : {State::Polling, State::HandingOver, State::Pausing, State::Idle}) {
        SCOPED_TRACE(static_cast<int>(state));
        // A pause far longer than the bound: only a real wake-up ends it in time. Without a
        // pause the reader waits for its hand-over at once, instead of pausing meanwhile.
        comm.SetMaxPause(state == State::Pausing       ? std::chrono::microseconds(30s)
                         : state == State::HandingOver ? std::chrono::microseconds(0)
                                                       : GatherPace::kMaxPause);
        Pty line;
        comm.SetDeviceLookup(Mapping(QStringLiteral("COM1"), line.SlavePath()));
        ASSERT_EQ(Open(), 1);
        if (state == State::HandingOver) {
            HoldReaderInHandOver(line, {0x01});
        } else if (state == State::Pausing) {
            ASSERT_TRUE(line.Write({0x01}));
        } else if (state == State::Idle) {
            line.CloseMaster();
        }
        ASSERT_TRUE(CommTestPeer::WaitForState(comm, state));
        const std::size_t handled = receiver.batches.size();
        EXPECT_LT(TimedClose(comm), kCloseBound);
        EXPECT_TRUE(QTest::qWaitFor([] { return ThreadCpuTicks("comm-reader") == -1; }, 100))
            << "the reader has ended";
        Spin(20ms);
        EXPECT_EQ(receiver.batches.size(), handled);
    }
}

TEST_F(ChannelTest, AfterAHangUpTheReaderIdles) {
    ASSERT_EQ(Open(), 1);
    ASSERT_TRUE(pty.Write({0x02}));
    ASSERT_TRUE(WaitForBytes(1));
    pty.CloseMaster();
    std::this_thread::sleep_for(100ms);

    const long before = ThreadCpuTicks("comm-reader");
    ASSERT_GE(before, 0) << "the reader runs until Close";
    std::this_thread::sleep_for(1000ms);
    const long used = ThreadCpuTicks("comm-reader") - before;
    // A loop would burn about sysconf(_SC_CLK_TCK) ticks in this second.
    EXPECT_LE(used, 2) << "ticks of " << sysconf(_SC_CLK_TCK);

    EXPECT_EQ(comm.m_bConnected, 1u);
    EXPECT_EQ(comm.WritePort(reinterpret_cast<const std::uint8_t*>("\x02"
                                                                   "A1234\x03"),
                             7),
              0);
    EXPECT_LT(TimedClose(comm), kCloseBound);
}

// After a replug the device may be back and still not open: another program took it, or its
// permissions come a moment later. The channel keeps trying at a slow pace, past the first
// seconds' back-off, and tells each reason once. Root opens whatever the permissions say, so
// the late permissions are seen in the run as an ordinary user.
TEST_F(ChannelTest, AReplugFindingTheDeviceBusyOrLockedKeepsTryingAndSaysWhyOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("module"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.SlavePath()), link));
    comm.SetDeviceLookup(Mapping(QStringLiteral("COM1"), link.toStdString()));
    comm.SetReconnect(true);
    std::vector<CComm::OpenFailure> told;
    comm.SetOpenFailureReport([&](const CComm::OpenFailure& failure) { told.push_back(failure); });
    CommTestPeer::CountOpens(comm);
    ASSERT_EQ(Open(), 1);

    // Unplugged, then back as another device that some other program holds.
    ASSERT_TRUE(QFile::remove(link));
    pty.CloseMaster();
    ASSERT_TRUE(CommTestPeer::WaitForState(comm, CommTestPeer::ReaderState::Stopped));
    Pty back;
    ASSERT_EQ(::flock(back.SlaveFd(), LOCK_EX | LOCK_NB), 0);
    const int opensBefore = CommTestPeer::opens;
    ASSERT_TRUE(QFile::link(QString::fromStdString(back.SlavePath()), link));

    // Held past the back-off's first three seconds.
    Spin(4500ms);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].error, EBUSY);
    EXPECT_TRUE(told[0].retrying);
    EXPECT_EQ(told[0].Describe().toStdString(),
              "cannot open " + link.toStdString() + ": " + std::strerror(EBUSY) + "; still trying");
    // A slow pace, not a loop: a handful of attempts in these seconds.
    EXPECT_GE(CommTestPeer::opens - opensBefore, 3);
    EXPECT_LE(CommTestPeer::opens - opensBefore, 10);

    const bool root = ::geteuid() == 0;
    if (!root) {
        // Released, but not yet usable by this user.
        ASSERT_EQ(::chmod(back.SlavePath().c_str(), 0), 0);
    }
    ASSERT_EQ(::flock(back.SlaveFd(), LOCK_UN), 0);
    if (!root) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 10'000));
        EXPECT_EQ(told[1].error, EACCES);
        ASSERT_EQ(::chmod(back.SlavePath().c_str(), 0620), 0);
    }

    // Usable at last: it opens without a click and reads again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.PortHealthy(); }, 10'000));
    ASSERT_TRUE(back.Write({0x42}));
    EXPECT_TRUE(WaitForBytes(1));
    EXPECT_EQ(told.size(), root ? 1u : 2u) << "each reason once";
}

TEST_F(ChannelTest, ReopenAfterCloseCarriesTheRingCountsOver) {
    ASSERT_EQ(Open(), 1);
    ASSERT_TRUE(pty.Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(WaitForBytes(10));
    comm.Close();
    EXPECT_EQ(CommTestPeer::Head(comm), 10u);
    EXPECT_EQ(CommTestPeer::Tail(comm), 10u);

    ASSERT_EQ(Open(), 1);
    ASSERT_TRUE(pty.Write({11, 12, 13}));
    ASSERT_TRUE(WaitForBytes(13));
    EXPECT_EQ(receiver.batches.back().bytes, (std::vector<std::uint8_t>{11, 12, 13}));
    comm.Close();
    EXPECT_EQ(CommTestPeer::Head(comm), 13u);
    EXPECT_EQ(CommTestPeer::Tail(comm), 13u);
}

TEST_F(ChannelTest, CloseOfAClosedChannelChangesNothing) {
    CommTestPeer::SetCounts(comm, 7, 0);
    EXPECT_EQ(comm.Close(), 1);
    EXPECT_EQ(comm.m_bConnected, 0u);
    EXPECT_EQ(CommTestPeer::Head(comm), 7u);
    const std::uint8_t command[7] = {0x02, 'A', '0', '0', '0', '2', 0x03};
    EXPECT_EQ(comm.WritePort(command, 7), 0);
}

TEST_F(ChannelTest, WritePortQueuesTheSevenCommandBytes) {
    ASSERT_EQ(Open(), 1);
    const std::uint8_t command[7] = {0x02, 'A', '0', '0', '1', '6', 0x03};
    EXPECT_EQ(comm.WritePort(command, 7), 1);
    EXPECT_EQ(pty.Read(7), std::vector<std::uint8_t>(command, command + 7));
}

TEST_F(ChannelTest, ResetRingEmptiesTheCounts) {
    CommTestPeer::SetCounts(comm, 40, 12);
    comm.ResetRing();
    EXPECT_EQ(CommTestPeer::Head(comm), 0u);
    EXPECT_EQ(CommTestPeer::Tail(comm), 0u);
}

TEST_F(ChannelTest, AReaderWithoutItsWakeUpEventSaysSoAndReceivesNothing) {
    QStringList boxes;
    comm.SetFailureReport(
        [&](const QString& text, const QString& caption) { boxes << caption + u'|' + text; });

    // Leave exactly one free descriptor: the port takes it, the reader's event finds none.
    // Nothing but the channel runs meanwhile (a sanitizer's checks may need descriptors too).
    comm.SetParams(1, 38400, 8, 0, 0);
    comm.SetTargetWindow(&receiver);
    ASSERT_EQ(comm.CreateEvents(), 1);
    const auto [saved, tight] = OneFreeDescriptorLimit();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int opened = comm.OpenPort();
    const bool shown = QTest::qWaitFor([&] { return !boxes.isEmpty(); }, kWaitMs);
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("comm Error!|Failed to create event for thread!")});
    EXPECT_EQ(comm.m_bConnected, 1u);

    ASSERT_TRUE(pty.Write({0x02, 0x03}));
    Spin(200ms);
    EXPECT_TRUE(receiver.batches.empty());
    EXPECT_LT(TimedClose(comm), kCloseBound);
}

TEST_F(ChannelTest, CloseFromWithinTheHandlingOfABatchIsPromptToo) {
    ASSERT_EQ(Open(), 1);
    std::chrono::milliseconds closing{};
    receiver.duringNextBatch = [&] { closing = TimedClose(comm); };
    ASSERT_TRUE(pty.Write({0x02}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.batches.empty(); }, kWaitMs));
    EXPECT_LT(closing, kCloseBound);
    EXPECT_EQ(comm.m_bConnected, 0u);
    // The batch under way is still handled whole.
    EXPECT_EQ(receiver.batches[0].bytes, std::vector<std::uint8_t>{0x02});
    EXPECT_EQ(CommTestPeer::Head(comm), CommTestPeer::Tail(comm));
    ASSERT_TRUE(pty.Write({0x03}));
    Spin(100ms);
    EXPECT_EQ(receiver.batches.size(), 1u);
}

TEST_F(ChannelTest, AFloodedLineLosesNothing) {
    ASSERT_EQ(Open(), 1);
    constexpr std::size_t kBytes = 1 << 20; // 27 s of a fully loaded line at 38400 baud
    std::vector<std::uint8_t> stream(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i) {
        stream[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    }
    // The module writes as fast as the line takes it, from a thread of its own.
    std::thread module([&] { EXPECT_TRUE(pty.Write(stream.data(), stream.size(), 60s)); });
    const bool all = SleepUntilHandedOver(kBytes, 60s);
    module.join();
    ASSERT_TRUE(all) << receiver.ByteCount() << " of " << kBytes;
    EXPECT_TRUE(receiver.Bytes() == stream);
    for (const Receiver::Batch& batch : receiver.batches) {
        ASSERT_LE(batch.bytes.size(), kRxRingSize);
    }
}

TEST_F(ChannelTest, AFramePacedStreamIsHandedOverAFewFramesAtATime) {
    comm.SetMaxPause(GatherPace::kScreenPause); // as the monitor window has it
    ASSERT_EQ(Open(), 1);
    // A second of the module's stream: a 20-byte frame every 5 ms. Handed over as it came, it
    // would take some 200 batches, each waking both threads.
    constexpr int kFrames = 200;
    std::thread module([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            std::this_thread::sleep_until(start + frame * 5ms);
            EXPECT_TRUE(pty.Write(std::vector<std::uint8_t>(20, static_cast<std::uint8_t>(frame))));
        }
    });
    const bool all = SleepUntilHandedOver(kFrames * 20, 10s);
    module.join();
    ASSERT_TRUE(all) << receiver.ByteCount();
    std::vector<std::uint8_t> expected;
    for (int frame = 0; frame < kFrames; ++frame) {
        expected.insert(expected.end(), 20, static_cast<std::uint8_t>(frame));
    }
    EXPECT_EQ(receiver.Bytes(), expected);
    EXPECT_LE(receiver.batches.size(), 100u);
    // Yet no frame is held back much longer than a display frame: a typical batch holds what
    // the line brought in some 15 ms, about three frames, not a dozen.
    std::vector<std::size_t> sizes;
    for (const Receiver::Batch& batch : receiver.batches) {
        sizes.push_back(batch.bytes.size());
    }
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    EXPECT_LE(sizes[sizes.size() / 2], 6u * 20u);
}

// Exclusive use is a flag of the line. Left set while anything else holds the line, it would
// refuse every later open but root's.
TEST_F(ChannelTest, ExclusiveUseEndsWithThePortWhateverEndsIt) {
    const auto exclusive = [&] {
        int flag = -1;
        EXPECT_EQ(::ioctl(pty.SlaveFd(), TIOCGEXCL, &flag), 0);
        return flag;
    };
    StderrCapture quiet;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(exclusive(), 1);
    comm.Close();
    EXPECT_EQ(exclusive(), 0) << "after Close";

    EXPECT_EQ(Open(1, 12345), 0); // a rate the line refuses, after the port was taken
    EXPECT_EQ(exclusive(), 0) << "after a refused set-up";

    CommTestPeer::FailReaderStart(comm);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(comm.m_bConnected, 0u);
    EXPECT_EQ(exclusive(), 0) << "after a reader that could not start";

    // Nothing of those attempts holds the port: another channel opens it and receives.
    CComm other;
    Receiver otherReceiver(other);
    other.SetDeviceLookup(Mapping(QStringLiteral("COM1"), pty.SlavePath()));
    other.SetParams(1, 38400, 8, 0, 0);
    other.SetTargetWindow(&otherReceiver);
    ASSERT_EQ(other.OpenPort(), 1);
    ASSERT_TRUE(pty.Write({0x42}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherReceiver.ByteCount() == 1; }, kWaitMs));
}

TEST_F(ChannelTest, AnOpenWithoutTheWakeUpOfTheEventThreadFails) {
    // One free descriptor: the port and the hand-over's wake-up cannot both have it.
    const auto [saved, tight] = OneFreeDescriptorLimit();
    comm.SetParams(1, 38400, 8, 0, 0);
    comm.SetTargetWindow(&receiver);
    StderrCapture quiet;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int opened = comm.OpenPort();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(comm.m_bConnected, 0u);

    // A hand-over that has no wake-up delivers nothing and says so.
    HandOver unprepared;
    EXPECT_EQ(unprepared.Begin(&receiver, WM_COMM_RECEIVE, 1, 0), 0u);
}

TEST_F(ChannelTest, ACommandGoesOutWholeOrNotAtAll) {
    ASSERT_EQ(Open(), 1);
    const std::uint8_t command[7] = {0x02, '2', 'A', 'V', 'G', '3', 0x03};

    const std::size_t queued = pty.FillTowardsMaster();
    ASSERT_GT(queued, 0u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.WritePort(command, 7), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(comm.LastWriteFailure().error, ETIMEDOUT);
    EXPECT_EQ(comm.LastWriteFailure().reason, "the line did not take it within 100 ms");
    EXPECT_EQ(comm.LastWriteFailure().earlierDropped, 0u);
    EXPECT_GE(waited, 80ms) << "it waits a while for room";
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(comm.PortHealthy());

    const std::vector<std::uint8_t> line = pty.Drain(200ms);
    EXPECT_EQ(line.size(), queued) << "no part of the command went";

    // With room again the command goes whole.
    EXPECT_EQ(comm.WritePort(command, 7), 1);
    EXPECT_EQ(pty.Read(7), std::vector<std::uint8_t>(command, command + 7));

    // A line that hung up takes nothing and says why.
    pty.CloseMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !comm.PortHealthy(); }, kWaitMs));
    EXPECT_EQ(comm.WritePort(command, 7), 0);
    EXPECT_EQ(comm.LastWriteFailure().error, EIO);
}
