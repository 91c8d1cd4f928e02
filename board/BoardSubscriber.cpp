/*
 * Carries messages and connection states from libmosquitto's network thread to handlers on the
 * event thread. Start sets up the client and its callbacks; on each accepted connection the topic
 * filter is subscribed, and what arrives is queued under the mutex until Deliver takes the whole
 * queue at once. Handlers should be set before Start, as they are read without the lock. End cuts
 * the path to the event thread first and leaves the slower shutdown of the client to run
 * elsewhere.
 */
#include "board/BoardSubscriber.h"

#include "base/ErrorText.h"
#include "publish/BrokerClient.h"

#include <QMetaObject>

#include <mosquitto.h>

#include <cerrno>

namespace board {

namespace {
constexpr int kKeepAliveSeconds = 10;
constexpr std::chrono::seconds kReconnectFirst{1};
constexpr std::chrono::seconds kReconnectLongest{10};
// The status and events come with QoS 1; the pleth is sent with 0 and stays so.
constexpr int kQos = 1;

} // namespace

BoardSubscriber::BoardSubscriber(Options options) : m_options(std::move(options)) {}

// The order matters. The first connection uses the client, so it stops before the client goes. The
// unforced loop stop waits for the network thread, which ends because of the disconnect before it;
// after that no callback can reach this object and the client can be destroyed.
BoardSubscriber::~BoardSubscriber() {
    if (m_client == nullptr) {
        return;
    }
    m_firstConnection.Stop();
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

void BoardSubscriber::End(std::unique_ptr<BoardSubscriber> subscriber) {
    {
        // OnMessage and Tell test this flag and post under the same mutex. Once it is set, neither
        // touches the event-thread object again, so that object can be deleted after the lock is
        // released.
        std::lock_guard lock(subscriber->m_mutex);
        subscriber->m_ending = true;
    }
    // Deleted on the event thread, it takes along what was posted to it and not yet handed over.
    subscriber->m_eventThread.reset();
    // A lambda holding a shared_ptr can be copied, one holding a unique_ptr cannot. Resetting it
    // runs the destructor, with its wait for the network thread, inside the handed-over task.
    publish::EndOnItsOwn([ending = std::shared_ptr<BoardSubscriber>(
                              std::move(subscriber))]() mutable { ending.reset(); });
}

std::string BoardSubscriber::Refusal(const Options& options) {
    if (std::string refusal = publish::ClearTextRefusal(options.url, options.password.has_value());
        !refusal.empty()) {
        return refusal;
    }
    if (options.password && options.url.user.empty()) {
        return "a password without a user: name the user in the URL (mqtt://user@host)";
    }
    return {};
}

std::string BoardSubscriber::Start() {
    if (std::string refusal = Refusal(m_options); !refusal.empty()) {
        return refusal;
    }
    publish::InitBrokerLibrary();
    // With no client id given, libmosquitto makes one up, which it allows only for a clean
    // session. The last argument comes back to each callback as self.
    m_client = mosquitto_new(nullptr, true, this);
    if (m_client == nullptr) {
        return "cannot create the MQTT client: " + ErrorText(errno);
    }
    // The callbacks are set before the network thread starts, so no early event is missed.
    mosquitto_connect_callback_set(m_client, &BoardSubscriber::OnConnect);
    mosquitto_disconnect_callback_set(m_client, &BoardSubscriber::OnDisconnect);
    mosquitto_message_callback_set(
        m_client, [](mosquitto* client, void* self, const mosquitto_message* message) {
            OnMessage(client, self, message);
        });
    mosquitto_reconnect_delay_set(m_client, kReconnectFirst.count(), kReconnectLongest.count(),
                                  true);
    const publish::BrokerUrl& url = m_options.url;
    // On this and the later failure the client stays in m_client, and the destructor frees it.
    if (std::string failure =
            publish::SetUpBrokerLogin(m_client, url, m_options.password, m_options.caFile);
        !failure.empty()) {
        return failure;
    }
    const int result = mosquitto_loop_start(m_client);
    if (result != MOSQ_ERR_SUCCESS) {
        return "cannot start the MQTT client's thread: " + std::string(mosquitto_strerror(result));
    }
    // A lasting failure is told as Refused, one that may pass as Down.
    m_firstConnection.Start(m_client, url, kKeepAliveSeconds, kReconnectFirst, kReconnectLongest,
                            [this](const std::string& reason, bool lasting) {
                                Tell(lasting ? State::Refused : State::Down, reason);
                            });
    return {};
}

void BoardSubscriber::OnConnect(mosquitto* client, void* self, int result) {
    auto& subscriber = *static_cast<BoardSubscriber*>(self);
    if (result != 0) {
        subscriber.Tell(State::Refused, "the broker refused the connection: " +
                                            std::string(mosquitto_connack_string(result)));
        return;
    }
    const std::string filter = subscriber.Filter();
    // A clean session leaves no subscription at the broker, so it is made anew after every
    // reconnection. Prefix "ward" gives "ward/+/+/#".
    mosquitto_subscribe(client, nullptr, filter.c_str(), kQos);
    subscriber.Tell(State::Connected, "reading " + filter + " on " +
                                          publish::BrokerAddress(subscriber.m_options.url));
}

void BoardSubscriber::OnDisconnect(mosquitto*, void* self, int result) {
    // A result of 0 is a disconnect this client asked for, as in the destructor, and is not told
    // as a loss.
    if (result != 0) {
        static_cast<BoardSubscriber*>(self)->Tell(
            State::Down, "the connection to the broker was lost; trying again");
    }
}

void BoardSubscriber::OnMessage(mosquitto*, void* self, const void* raw) {
    auto& subscriber = *static_cast<BoardSubscriber*>(self);
    const auto& message = *static_cast<const mosquitto_message*>(raw);
    std::lock_guard lock(subscriber.m_mutex);
    if (subscriber.m_waiting.size() >= kMostWaiting) {
        subscriber.m_waiting.erase(subscriber.m_waiting.begin());
        ++subscriber.m_dropped;
    }
    // Topic and payload are copied because libmosquitto frees the message once the callback
    // returns.
    subscriber.m_waiting.push_back(
        {message.topic,
         std::string(static_cast<const char*>(message.payload),
                     static_cast<std::size_t>(std::max(message.payloadlen, 0))),
         message.retain});
    // One posting serves all that arrives before it runs: 500 messages in a burst make one Deliver
    // with 500 entries.
    if (!subscriber.m_deliveryPosted && !subscriber.m_ending) {
        subscriber.m_deliveryPosted = true;
        QMetaObject::invokeMethod(
            subscriber.m_eventThread.get(), [&subscriber] { subscriber.Deliver(); },
            Qt::QueuedConnection);
    }
}

void BoardSubscriber::Deliver() {
    std::vector<ReceivedMessage> messages;
    {
        // The queue is emptied and the flag cleared under one lock. Otherwise a message arriving
        // in between could wait without a delivery posted for it. The handler then runs unlocked,
        // so it does not hold up the network thread.
        std::lock_guard lock(m_mutex);
        messages.swap(m_waiting);
        m_deliveryPosted = false;
    }
    if (m_onMessages) {
        m_onMessages(std::move(messages));
    }
}

void BoardSubscriber::Tell(State state, std::string text) {
    std::lock_guard lock(m_mutex);
    // Repeated failures with the same text are told once. Only the last telling is compared, so
    // the same loss is told again after a connection in between.
    if (m_ending || (m_told && m_told->first == state && m_told->second == text)) {
        return;
    }
    m_told = {state, text};
    QMetaObject::invokeMethod(
        m_eventThread.get(),
        [this, state, text = std::move(text)] {
            if (m_onState) {
                m_onState(state, text);
            }
        },
        Qt::QueuedConnection);
}

} // namespace board
