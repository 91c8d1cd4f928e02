// The board's subscription against a real mosquitto: retained and live messages reach the event
// thread, other topics do not, a broker that goes away is told and come back to by itself.
#include "MosquittoBroker.h"
#include "SilentHost.h"

#include "board/BoardSubscriber.h"

#include <QTest>

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <cstdio>

namespace {
using board::BoardSubscriber;

// Publishes as a recorder would, through the test's own client.
class TestPublisher {
public:
    // Connects and then leaves the traffic to libmosquitto's own thread. A null client id makes
    // the library generate one, which it accepts only with a clean session, the true beside it.
    explicit TestPublisher(int port) {
        mosquitto_lib_init();
        m_client = mosquitto_new(nullptr, true, nullptr);
        mosquitto_username_pw_set(m_client, MosquittoBroker::kUser, MosquittoBroker::kPassword);
        if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the test publisher cannot connect");
        }
    }
    // The order matters: loop_stop without force waits for the network thread, which ends only
    // after a disconnect, and the client may be destroyed only when that thread no longer uses it.
    ~TestPublisher() {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    // Sends with QoS 1 and returns without waiting for delivery, so a test has to wait for the
    // arrival. A retained message stays at the broker for later subscribers.
    void Publish(const std::string& topic, const std::string& payload, bool retained = false) {
        mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retained);
    }

private:
    mosquitto* m_client = nullptr;
};

// Collects what the handlers deliver, in order, so back() is the latest. Nothing locks it: the
// handlers must run on the thread that reads it, while the event loop turns.
struct Seen {
    std::vector<board::ReceivedMessage> messages;
    std::vector<BoardSubscriber::State> states;
    bool Has(const std::string& topic) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const auto& message) { return message.topic == topic; });
    }
};

// The URL brings the user and the prefix "plant". The password is passed separately, so a test can
// give a wrong one.
BoardSubscriber::Options Options(const MosquittoBroker& broker, const char* password) {
    std::string reason;
    return {*publish::ParseBrokerUrl(
                "mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()) + "/plant", reason),
            password, ""};
}

// Must be called before Start, or the first state and the retained messages could be missed.
// Messages come in batches, which are appended in the order they arrive.
void Follow(BoardSubscriber& subscriber, Seen& seen) {
    subscriber.SetMessagesHandler([&seen](std::vector<board::ReceivedMessage> messages) {
        seen.messages.insert(seen.messages.end(), messages.begin(), messages.end());
    });
    subscriber.SetStateHandler([&seen](BoardSubscriber::State state, const std::string&) {
        seen.states.push_back(state);
    });
}

TEST(BoardSubscriberTest, ReadsItsTopicsAndComesBackAfterTheBrokerWasAway) {
    MosquittoBroker broker;
    TestPublisher publisher(broker.Port());
    // Published before the subscriber exists, so it can reach the board only as the broker's
    // retained copy.
    publisher.Publish("plant/s1/m1/status", R"({"state":"online"})", true);

    BoardSubscriber subscriber(Options(broker, MosquittoBroker::kPassword));
    // Each + stands for exactly one level, so "plant/s1" is too short to match and "other/..." has
    // the wrong start.
    EXPECT_EQ(subscriber.Filter(), "plant/+/+/#");
    Seen seen;
    Follow(subscriber, seen);
    ASSERT_EQ(subscriber.Start(), "");
    // qWaitFor keeps the event loop running while it polls, which lets the handlers fill seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.Has("plant/s1/m1/status"); }, 10000));
    EXPECT_TRUE(seen.messages.front().retained);
    EXPECT_EQ(seen.messages.front().payload, R"({"state":"online"})");
    EXPECT_EQ(seen.states, std::vector{BoardSubscriber::State::Connected});

    publisher.Publish("other/s1/m1/status", "x");
    publisher.Publish("plant/s1", "x");
    // The wanted message is sent last, so its arrival is the moment to check that the two before
    // it did not come.
    publisher.Publish("plant/s1/m2/pleth", "live");
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.Has("plant/s1/m2/pleth"); }, 10000));
    EXPECT_FALSE(seen.Has("other/s1/m1/status"));
    EXPECT_FALSE(seen.Has("plant/s1"));
    // A message published while the subscription already stands arrives without the retained flag.
    EXPECT_FALSE(seen.messages.back().retained);

    broker.Stop();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return seen.states.back() == BoardSubscriber::State::Down; }, 10000));
    broker.Start();
    // The test does not call Start again: the subscriber has to reconnect by itself, and gets a
    // longer wait for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return seen.states.back() == BoardSubscriber::State::Connected; }, 20000));
    // Subscribed again: the retained status comes once more.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(seen.messages.begin(), seen.messages.end(), [](const auto& m) {
                       return m.topic == "plant/s1/m1/status";
                   }) == 2;
        },
        10000));
}

TEST(BoardSubscriberTest, ABrokerThatIsDownAtTheStartIsReachedOnceItIsUp) {
    MosquittoBroker broker;
    broker.Stop();
    BoardSubscriber subscriber(Options(broker, MosquittoBroker::kPassword));
    Seen seen;
    Follow(subscriber, seen);
    // An unreachable broker is no error of Start, which returns an empty text; the failure comes
    // later through the state handler, as Down.
    ASSERT_EQ(subscriber.Start(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.states.empty(); }, 10000));
    EXPECT_EQ(seen.states.front(), BoardSubscriber::State::Down);
    broker.Start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return seen.states.back() == BoardSubscriber::State::Connected; }, 20000));
}

TEST(BoardSubscriberTest, AWrongPasswordIsRefused) {
    MosquittoBroker broker;
    BoardSubscriber subscriber(Options(broker, "wrong"));
    Seen seen;
    Follow(subscriber, seen);
    ASSERT_EQ(subscriber.Start(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.states.empty(); }, 10000));
    // Refused, not Down: the broker was reached and turned the login away, which the board has to
    // tell apart.
    EXPECT_EQ(seen.states.front(), BoardSubscriber::State::Refused);
}

// A broker's host that drops every packet holds libmosquitto's thread in its connect for
// minutes; ending the board must not wait for it, and nothing is handed over afterwards.
TEST(BoardSubscriberTest, EndingDoesNotWaitForAHostThatDropsItsPackets) {
    SilentHost silent;
    std::string reason;
    auto subscriber = std::make_unique<BoardSubscriber>(BoardSubscriber::Options{
        *publish::ParseBrokerUrl("mqtt://127.0.0.1:" + std::to_string(silent.Port()), reason),
        std::nullopt, ""});
    Seen seen;
    Follow(*subscriber, seen);
    ASSERT_EQ(subscriber->Start(), "");
    // Gives the connection attempt time to be under way, so that End meets a thread that is busy
    // in it.
    QTest::qWait(2000);
    const auto start = std::chrono::steady_clock::now();
    // End takes ownership, so the subscriber cannot be used after this line.
    BoardSubscriber::End(std::move(subscriber));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("ending the board's subscription, the broker's host silent: %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, std::chrono::seconds(2));
    // Some state may have been told before End, so the count is compared and not expected to be
    // zero. The event loop then runs for 200 ms, in which a late call would show.
    const std::size_t told = seen.states.size();
    QTest::qWait(200);
    EXPECT_EQ(seen.states.size(), told);
}

} // namespace
