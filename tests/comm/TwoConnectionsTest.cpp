#include "CommTestSupport.h"
#include "Pty.h"
#include "comm/ModuleConnection.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Clock = ConnectionObserver::Clock;

// What one connection told: its frames' wave samples and the link's changes, in order.
class TellingObserver final : public ConnectionObserver {
public:
    void ConnectionOpened(Clock::time_point) override { told.push_back("opened"); }
    void ConnectionClosed(Clock::time_point) override { told.push_back("closed"); }
    void Read(std::span<const std::uint8_t> bytes, Clock::time_point) override {
        bytesRead += bytes.size();
    }
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point) override {
        told.push_back("frame " + std::to_string(frame.pleth.value_or(0)));
        ++frames;
    }
    void Command(protocol::DeviceCommand command, Clock::time_point) override {
        told.push_back("command " + std::string(protocol::CommandText(command)));
    }
    void LinkLost(Clock::time_point) override { told.push_back("lost"); }
    void LinkRestored(Clock::time_point) override { told.push_back("restored"); }

    std::vector<std::string> told;
    std::size_t frames = 0;
    std::size_t bytesRead = 0;
};

// A module on a pseudo-terminal followed by a connection core, as the recorder follows one.
struct FollowedModule {
    explicit FollowedModule(std::uint8_t port) {
        const QString name = QStringLiteral("COM%1").arg(port);
        comm.SetDeviceLookup(Mapping(name, pty.SlavePath()));
        connection.Observers().Add(&observer);
        EXPECT_TRUE(connection.Open(port));
    }
    void SendFrame(unsigned wave) {
        char body[19];
        std::snprintf(body, sizeof body, "0%04u05K0000000000", wave);
        ASSERT_TRUE(pty.Write(std::string("\x02") + body + "\x03"));
    }

    Pty pty;
    CComm comm;
    // Outlives the connection, which tells it of the closing when it goes.
    TellingObserver observer;
    ModuleConnection connection{comm};
};

TEST(TwoConnections, ShareNothingInOneProcess) {
    FollowedModule a(1);
    FollowedModule b(2);
    ASSERT_TRUE(a.comm.m_bConnected && b.comm.m_bConnected);

    for (unsigned wave = 100; wave < 110; ++wave) {
        a.SendFrame(wave);
    }
    b.SendFrame(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.observer.frames == 10 && b.observer.frames == 1; }));
    EXPECT_EQ(a.observer.told.front(), "opened");
    EXPECT_EQ(a.observer.told.back(), "frame 109");
    EXPECT_EQ(b.observer.told, (std::vector<std::string>{"opened", "frame 200"}));
    EXPECT_EQ(b.observer.bytesRead, 20u);

    // A falls silent while B keeps sending: only A's link is lost, and A's next frame is told
    // after the link's return.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            b.SendFrame(201);
            return !a.observer.told.empty() && a.observer.told.back() == "lost";
        },
        3000));
    EXPECT_EQ(std::count(b.observer.told.begin(), b.observer.told.end(), "lost"), 0);
    a.SendFrame(110);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.observer.told.back() == "frame 110"; }));
    EXPECT_EQ(a.observer.told[a.observer.told.size() - 2], "restored");

    // Commands go out on their own line only.
    ASSERT_TRUE(b.connection.Send(protocol::DeviceCommand::Averaging8));
    EXPECT_EQ(b.pty.Read(7), (std::vector<std::uint8_t>{0x02, '2', 'A', 'V', 'G', '2', 0x03}));
    EXPECT_TRUE(a.pty.Drain().empty());
    EXPECT_EQ(b.observer.told.back(), "command 2AVG2");

    a.connection.Close();
    EXPECT_EQ(a.observer.told.back(), "closed");
    EXPECT_TRUE(b.comm.m_bConnected);
}

} // namespace
