#pragma once

#include "publish/BrokerClient.h"
#include "publish/BrokerUrl.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace board {

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// Reads <prefix>/+/+/# from an MQTT broker; publishes nothing. libmosquitto's own thread talks to
// the broker and reconnects by itself; what it receives is handed to the event thread in batches.
class BoardSubscriber {
public:
    struct Options {
        publish::BrokerUrl url; // its prefix is the topics'
        std::optional<std::string> password;
        std::string caFile; // empty: the system's certificates
    };
    enum class State { Connected, Refused, Down };
    // Both told on the event thread.
    using MessagesHandler = std::function<void(std::vector<ReceivedMessage> messages)>;
    using StateHandler = std::function<void(State state, const std::string& text)>;

    // Messages waiting for the event thread beyond this are dropped, the oldest first.
    static constexpr std::size_t kMostWaiting = 20000;

    explicit BoardSubscriber(Options options);
    ~BoardSubscriber();
    BoardSubscriber(const BoardSubscriber&) = delete;
    BoardSubscriber& operator=(const BoardSubscriber&) = delete;

    // A reason when the options cannot be used (a password in clear text...).
    static std::string Refusal(const Options& options);
    // Ends `subscriber` on the event thread without waiting there long for a broker that does
    // not answer: its client ends as publish::EndOnItsOwn does, and nothing more is handed over.
    static void End(std::unique_ptr<BoardSubscriber> subscriber);

    void SetMessagesHandler(MessagesHandler handler) { m_onMessages = std::move(handler); }
    void SetStateHandler(StateHandler handler) { m_onState = std::move(handler); }
    // Starts talking to the broker; a reason when libmosquitto refuses the options.
    std::string Start();

    std::string Filter() const { return m_options.url.prefix + "/+/+/#"; }
    std::uint64_t Dropped() const { return m_dropped; }

private:
    static void OnConnect(mosquitto* client, void* self, int result);
    static void OnDisconnect(mosquitto* client, void* self, int result);
    static void OnMessage(mosquitto* client, void* self, const void* message);
    void Tell(State state, std::string text);
    void Deliver();

    Options m_options;
    mosquitto* m_client = nullptr;
    MessagesHandler m_onMessages;
    StateHandler m_onState;
    // Where messages and state changes are handed; gone once the subscriber is ending.
    std::unique_ptr<QObject> m_eventThread = std::make_unique<QObject>();

    std::mutex m_mutex; // guards what follows, shared with the network thread
    std::vector<ReceivedMessage> m_waiting;
    bool m_deliveryPosted = false;
    bool m_ending = false;
    std::optional<std::pair<State, std::string>> m_told;
    publish::FirstConnection m_firstConnection;
    std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace board
