#pragma once

#include "comm/ConnectionObserver.h"
#include "publish/BrokerClient.h"
#include "publish/BrokerUrl.h"
#include "publish/Payloads.h"
#include "trends/TrendAggregator.h"
#include "trends/TrendEvent.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

namespace publish {

// Publishes a connection to an MQTT broker under <prefix>/<station>/<module>/: status, numerics,
// pleth and events. The observer calls only queue: libmosquitto's own thread talks to the broker
// and reconnects by itself, with a growing delay. While the broker is
// away the numerics and events wait, up to kWaitingLimit messages, and go out in order once it is
// back; the pleth is dropped and counted. Subscribes to nothing.
class Publisher final : public ConnectionObserver {
public:
    struct Options {
        BrokerUrl url;
        std::optional<std::string> password;
        std::string caFile; // empty: the system's certificates
        std::string station;
        std::string module;
        Identity identity;
    };
    enum class State { Connected, Refused, Down };
    // Told on the event thread, once for each change; it must not end the publisher.
    using StateHandler = std::function<void(State state, const std::string& text)>;

    // More than an hour of numerics and the events with them.
    static constexpr std::size_t kWaitingLimit = 4000;
    // Pleth messages written to the socket but not yet sent: about two seconds.
    static constexpr std::size_t kPlethInFlight = 8;
    static constexpr std::chrono::milliseconds kPlethPeriod{250};
    // The longest a published line may gather bytes before it is read: a sample reaches a
    // subscriber within about the period, this pause and the broker's way.
    static constexpr std::chrono::milliseconds kLinePause{20};

    explicit Publisher(Options options);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // A reason when the options cannot be used (a password in clear text, a bad topic level...).
    static std::string Refusal(const Options& options);

    // Ends `publisher` on the event thread without waiting there long for a broker that does not
    // answer: it says offline as the destructor does, then ends its client as EndOnItsOwn does,
    // living on meanwhile and telling nothing.
    static void End(std::unique_ptr<Publisher> publisher);

    void SetStateHandler(StateHandler handler) { m_onState = std::move(handler); }
    // Starts talking to the broker; a reason when libmosquitto refuses the options.
    std::string Start();

    std::string Topic(const char* leaf) const;
    std::uint64_t PlethSamplesDropped() const { return m_plethDropped; }
    std::uint64_t MessagesDropped() const { return m_waitingDropped; }

    // An event of the trends, as events.csv gets it.
    void TrendEventRaised(const TrendEvent& event, Clock::time_point opened);

    void ConnectionOpened(Clock::time_point at) override;
    void ConnectionClosed(Clock::time_point at) override;
    void Read(std::span<const std::uint8_t>, Clock::time_point) override {}
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) override;
    void Command(protocol::DeviceCommand, Clock::time_point) override {}
    void LinkLost(Clock::time_point at) override;
    void LinkRestored(Clock::time_point at) override;

private:
    struct Message {
        std::string topic;
        QByteArray payload;
        bool retained = false;
    };

    // The first connection, tried on a thread of its own until it is made or the publisher stops.
    static void OnConnect(mosquitto* client, void* self, int result);
    static void OnDisconnect(mosquitto* client, void* self, int result);
    static void OnPublish(mosquitto* client, void* self, int id);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    WallTime Wall(Clock::time_point at) const;
    void Status(const char* state, Clock::time_point at);
    void PublishEvent(Clock::time_point at, const QString& kind);
    void Numerics(const std::vector<TrendSecond>& seconds);
    // `nextRead`: the arrival of the read after the message's samples, when one came.
    void FlushPleth(std::optional<Clock::time_point> nextRead = std::nullopt);
    // QoS 1: waits in the queue while the broker is away.
    void Keep(Message message);
    void PublishLocked(const Message& message, int qos, int* id);
    void PublishKeptLocked(const Message& message);
    // Says offline when connected, waiting a little for the broker to take it.
    void SayOffline();
    // Ends the client's threads and frees it.
    void EndClient();
    void Tell(State state, std::string text);
    // Whether the last state told was a refusal.
    bool Refused();
    // On the event thread: the state changes told since the last wake-up.
    void TellWaiting();

    Options m_options;
    mosquitto* m_client = nullptr;
    StateHandler m_onState;
    // The state changes wait here for the event thread, which the eventfd wakes.
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_wake;
    std::mutex m_toTellMutex; // guards the two that follow
    std::deque<std::pair<State, std::string>> m_toTell;
    std::optional<std::pair<State, std::string>> m_told; // the last state told
    FirstConnection m_firstConnection;

    // The event thread's.
    Clock::time_point m_opened;
    std::chrono::system_clock::duration m_wallOffset{};
    TrendAggregator m_aggregator;
    std::optional<std::uint32_t> m_rr;
    std::uint8_t m_lastStatus = 0;
    bool m_haveStatus = false;
    std::vector<std::uint32_t> m_pleth;
    Clock::time_point m_plethFirst;
    Clock::time_point m_plethLast;
    std::uint64_t m_plethSequence = 0;
    bool m_saidOffline = false;

    std::mutex m_mutex;                   // guards what follows, shared with the network thread
    std::atomic<bool> m_connected{false}; // read without the lock by the log's handler
    std::deque<Message> m_waiting;
    std::optional<Message> m_status; // the last status, said again on each connection
    std::set<int> m_plethUnsent;
    std::set<int> m_keptUnsent;
    std::condition_variable m_allSent; // told as messages go out, and when the link is lost
    std::atomic<std::uint64_t> m_waitingDropped{0};
    std::atomic<std::uint64_t> m_plethDropped{0};
};

} // namespace publish
