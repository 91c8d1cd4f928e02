/*
 * Turns a connection's frames and link changes into MQTT messages and reports the broker's state
 * back. Status, numerics and events pass through Keep, which publishes them or queues them until
 * OnConnect sends the queue; pleth is gathered in Frame and sent or dropped by FlushPleth. The
 * event thread and libmosquitto's network thread share the queue and the unsent ids under m_mutex.
 * State changes go the other way: Tell queues them under m_toTellMutex and wakes the event thread,
 * where TellWaiting calls the handler. Start must succeed before ConnectionOpened, and SayOffline
 * comes before EndClient.
 */
#include "publish/Publisher.h"

#include "publish/BrokerClient.h"

#include "base/ErrorText.h"
#include "protocol/FrameLayout.h"

#include <mosquitto.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace publish {

namespace {
constexpr int kKeepAliveSeconds = 30;
// These bounds serve both the first connection's attempts and libmosquitto's own reconnects.
constexpr std::chrono::seconds kReconnectFirst{1};
constexpr std::chrono::seconds kReconnectLongest{30};
// Status, numerics, events and the will are acknowledged by the broker; pleth is not, since a late
// sample is dropped rather than repeated.
constexpr int kQosKept = 1;
constexpr int kQosPleth = 0;
constexpr double kMicrosecond = 1e-6;
// How long a clean end waits for the broker to take the last messages.
constexpr std::chrono::milliseconds kGoodbyePatience{500};

// For MOSQ_ERR_ERRNO libmosquitto gives errno's text.
std::string Describe(int error) {
    return mosquitto_strerror(error);
}
} // namespace

// The notifier belongs to the thread that constructs the publisher, so that must be the event
// thread. The eventfd does not block, so a read that finds no wake-up pending returns at once.
Publisher::Publisher(Options options)
    : m_options(std::move(options)), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd >= 0) {
        m_wake = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(m_wake.get(), &QSocketNotifier::activated, m_wake.get(),
                         [this] { TellWaiting(); });
    }
}

Publisher::~Publisher() {
    if (m_client != nullptr) {
        SayOffline();
        EndClient();
    }
    // The notifier goes before the descriptor it watches is closed. After End it is already null,
    // so this does nothing on the other thread.
    m_wake.reset();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void Publisher::End(std::unique_ptr<Publisher> publisher) {
    if (!publisher) {
        return;
    }
    if (publisher->m_client != nullptr) {
        publisher->SayOffline();
    }
    // What belongs to the event thread ends here; the rest may end on another.
    publisher->m_wake.reset();
    publisher->m_onState = nullptr;
    // The shared_ptr keeps the closure copyable, which a captured unique_ptr would not. Resetting
    // it runs the destructor, and with it EndClient, wherever the closure is run.
    EndOnItsOwn(
        [ending = std::shared_ptr<Publisher>(std::move(publisher))]() mutable { ending.reset(); });
}

void Publisher::SayOffline() {
    std::unique_lock lock(m_mutex);
    // The will is for a death; a clean end says offline itself, after what waits.
    const Message offline{
        Topic("status"),
        StatusPayload("offline", m_options.identity, std::chrono::system_clock::now()), true};
    // After ConnectionClosed the offline status has already been through Keep, so it is not
    // published a second time.
    if (m_connected && !m_saidOffline) {
        PublishKeptLocked(offline);
    }
    // What was published last goes out before the goodbye, which would drop it.
    m_allSent.wait_for(lock, kGoodbyePatience, [this] {
        return !m_connected || (m_keptUnsent.empty() && m_plethUnsent.empty());
    });
    // The destructor calls SayOffline again after End; with this false it does not repeat the
    // wait, unless the broker has connected again in between.
    m_connected = false;
}

// The order matters: the first connection's thread uses the client, so it stops first. Without
// force, mosquitto_loop_stop waits for the network thread, which ends once disconnect was asked
// for. The client is freed only when neither thread can use it. m_mutex must not be held here,
// because the callbacks take it.
void Publisher::EndClient() {
    m_firstConnection.Stop();
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

// The first reason found is the one returned. Being static, it lets PublisherOptions check a
// request before any publisher exists.
std::string Publisher::Refusal(const Options& options) {
    for (const auto& refusal : {ClearTextRefusal(options.url, options.password.has_value()),
                                TopicLevelRefusal("the station", options.station),
                                TopicLevelRefusal("the module", options.module)}) {
        if (!refusal.empty()) {
            return refusal;
        }
    }
    if (options.password && options.url.user.empty()) {
        return "a password without a user: name the user in the URL (mqtt://user@host)";
    }
    return {};
}

// With prefix "a", station "b" and module "c", the leaf "status" gives "a/b/c/status".
std::string Publisher::Topic(const char* leaf) const {
    return m_options.url.prefix + "/" + m_options.station + "/" + m_options.module + "/" + leaf;
}

std::string Publisher::Start() {
    if (std::string refusal = Refusal(m_options); !refusal.empty()) {
        return refusal;
    }
    InitBrokerLibrary();
    // With no id given the library makes one up, and the clean session means the broker keeps
    // nothing for this client between connections.
    m_client = mosquitto_new(nullptr, true, this);
    if (m_client == nullptr) {
        return "cannot create the MQTT client: " + ErrorText(errno);
    }
    mosquitto_connect_callback_set(m_client, &Publisher::OnConnect);
    mosquitto_disconnect_callback_set(m_client, &Publisher::OnDisconnect);
    mosquitto_publish_callback_set(m_client, &Publisher::OnPublish);
    mosquitto_reconnect_delay_set(m_client, kReconnectFirst.count(), kReconnectLongest.count(),
                                  true);
    const BrokerUrl& url = m_options.url;
    // The will travels in the connection request, so it is set before any attempt to connect. Its
    // payload is fixed here and carries the time of Start, not that of the loss.
    const std::string will = Topic("status");
    const QByteArray offline =
        StatusPayload("offline", m_options.identity, std::chrono::system_clock::now());
    int result = mosquitto_will_set(m_client, will.c_str(), static_cast<int>(offline.size()),
                                    offline.constData(), kQosKept, true);
    if (result != MOSQ_ERR_SUCCESS) {
        return "cannot set the MQTT client up: " + Describe(result);
    }
    if (std::string failure = SetUpBrokerLogin(m_client, url, m_options.password, m_options.caFile);
        !failure.empty()) {
        return failure;
    }
    // libmosquitto tells of a failed TLS handshake only in its log.
    mosquitto_log_callback_set(m_client, &Publisher::OnLog);
    // Until the first connection is made the network thread waits for it.
    result = mosquitto_loop_start(m_client);
    if (result != MOSQ_ERR_SUCCESS) {
        return "cannot start the MQTT client's thread: " + Describe(result);
    }
    // The callback runs on the first connection's thread, so it goes through Tell and does not
    // call the handler itself.
    m_firstConnection.Start(m_client, url, kKeepAliveSeconds, kReconnectFirst, kReconnectLongest,
                            [this](const std::string& reason, bool lasting) {
                                // A failed handshake was told as a refusal by the log.
                                if (!lasting) {
                                    Tell(State::Down, reason);
                                }
                            });
    return {};
}

// Runs on the network thread. A refused connection leaves the queue as it is, so the messages
// still wait for a later one.
void Publisher::OnConnect(mosquitto*, void* self, int result) {
    auto& publisher = *static_cast<Publisher*>(self);
    if (result != 0) {
        publisher.Tell(State::Refused, "the broker refused the connection: " +
                                           std::string(mosquitto_connack_string(result)));
        return;
    }
    {
        std::lock_guard lock(publisher.m_mutex);
        // Ids from an earlier connection may never be confirmed; left here, they would use up the
        // places kPlethInFlight allows and hold up SayOffline.
        publisher.m_plethUnsent.clear();
        publisher.m_keptUnsent.clear();
        // A broker that restarted has forgotten the retained status, or holds the last will:
        // the status is said again unless a newer one waits.
        const std::optional<Message>& status = publisher.m_status;
        // With "online" remembered and only numerics waiting, the status goes out first. If a
        // status is itself in the queue, it goes out in its own place instead.
        if (status &&
            std::none_of(publisher.m_waiting.begin(), publisher.m_waiting.end(),
                         [&](const Message& waiting) { return waiting.topic == status->topic; })) {
            publisher.PublishKeptLocked(*status);
        }
        for (const Message& message : publisher.m_waiting) {
            publisher.PublishKeptLocked(message);
        }
        publisher.m_waiting.clear();
        // Set under the same lock that emptied the queue, so a message from Keep cannot overtake
        // those that waited.
        publisher.m_connected = true;
    }
    const BrokerUrl& url = publisher.m_options.url;
    publisher.Tell(State::Connected,
                   "publishing to " + url.host + ":" + std::to_string(url.port) + " under " +
                       publisher.Topic("").substr(0, publisher.Topic("").size() - 1));
}

void Publisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed", while the
    // connection is being made. An untrusted certificate stays untrusted: a refusal, like a
    // wrong password.
    auto& publisher = *static_cast<Publisher*>(self);
    const std::string_view line(text);
    // m_mutex is not taken here because the library can log from within mosquitto_publish, which
    // is called with that mutex held.
    if (level == MOSQ_LOG_ERR && line.starts_with("OpenSSL Error") && !publisher.m_connected) {
        const BrokerUrl& url = publisher.m_options.url;
        // Only what follows the last colon is told; in the line quoted above that is "certificate
        // verify failed".
        publisher.Tell(State::Refused, "the TLS handshake with the broker " + url.host + ":" +
                                           std::to_string(url.port) + " failed: " +
                                           std::string(line.substr(line.rfind(':') + 1)));
    }
}

void Publisher::OnDisconnect(mosquitto*, void* self, int result) {
    auto& publisher = *static_cast<Publisher*>(self);
    {
        std::lock_guard lock(publisher.m_mutex);
        publisher.m_connected = false;
    }
    // Wakes SayOffline, which has nothing left to wait for once the connection is gone.
    publisher.m_allSent.notify_all();
    // A refused login ends in a disconnection too: the refusal is what there is to tell.
    if (result != 0 && !publisher.Refused()) {
        publisher.Tell(State::Down, "the connection to the broker was lost; trying again");
    }
}

// The id does not say which kind of message it was, so both sets are tried. For QoS 1 the call
// comes after the broker's acknowledgement, for QoS 0 once the message is written.
void Publisher::OnPublish(mosquitto*, void* self, int id) {
    auto& publisher = *static_cast<Publisher*>(self);
    {
        std::lock_guard lock(publisher.m_mutex);
        publisher.m_plethUnsent.erase(id);
        publisher.m_keptUnsent.erase(id);
    }
    publisher.m_allSent.notify_all();
}

void Publisher::Tell(State state, std::string text) {
    {
        // The first connection's thread and the network thread both tell.
        std::lock_guard lock(m_toTellMutex);
        // Retries that fail for the same reason are told once. A Down after a Connected is told
        // again, because only the last state is compared.
        if (m_told && m_told->first == state && m_told->second == text) {
            return;
        }
        m_told = {state, text};
        m_toTell.emplace_back(state, std::move(text));
    }
    // The eventfd adds up its writes, so several calls may cause a single wake-up; TellWaiting
    // therefore empties the whole queue.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool Publisher::Refused() {
    std::lock_guard lock(m_toTellMutex);
    return m_told && m_told->first == State::Refused;
}

void Publisher::TellWaiting() {
    // The counter is reset before the queue is emptied. A state told meanwhile raises it again, so
    // at worst there is a wake-up with nothing to tell.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    for (;;) {
        std::pair<State, std::string> told;
        {
            std::lock_guard lock(m_toTellMutex);
            if (m_toTell.empty()) {
                return;
            }
            told = std::move(m_toTell.front());
            m_toTell.pop_front();
        }
        // Outside the lock; the handler must not end the publisher.
        if (m_onState) {
            m_onState(told.first, told.second);
        }
    }
}

// The caller holds m_mutex until it has stored the id; otherwise OnPublish could try to erase the
// id before it was inserted, and it would stay in the set.
void Publisher::PublishLocked(const Message& message, int qos, int* id) {
    mosquitto_publish(m_client, id, message.topic.c_str(), static_cast<int>(message.payload.size()),
                      message.payload.constData(), qos, message.retained);
}

void Publisher::PublishKeptLocked(const Message& message) {
    int id = 0;
    PublishLocked(message, kQosKept, &id);
    m_keptUnsent.insert(id);
}

void Publisher::Keep(Message message) {
    if (m_client == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_connected && m_waiting.empty()) {
        PublishKeptLocked(message);
        return;
    }
    // When full, the oldest message makes way: with 4000 waiting, the next one removes the first,
    // the length stays 4000 and the drop count rises by one.
    if (m_waiting.size() >= kWaitingLimit) {
        m_waiting.pop_front();
        ++m_waitingDropped;
    }
    m_waiting.push_back(std::move(message));
}

// The offset is taken once, in ConnectionOpened, so times within a connection keep the spacing
// Clock gives them even if the system clock is set meanwhile.
WallTime Publisher::Wall(Clock::time_point at) const {
    return WallTime(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(at.time_since_epoch()) +
        m_wallOffset);
}

void Publisher::Status(const char* state, Clock::time_point at) {
    m_saidOffline = std::string_view(state) == "offline";
    Message status{Topic("status"), StatusPayload(state, m_options.identity, Wall(at)), true};
    {
        // The lock ends before Keep, which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    Keep(std::move(status));
}

void Publisher::PublishEvent(Clock::time_point at, const QString& kind) {
    const double seconds =
        std::chrono::duration_cast<std::chrono::microseconds>(at - m_opened).count() * kMicrosecond;
    Keep({Topic("events"), EventPayload(Wall(at), seconds, kind, std::nullopt, QString()), false});
}

// Each message bears the start of its second: second 5 is stamped five seconds after m_opened.
// Seconds that complete together all carry the RR held now.
void Publisher::Numerics(const std::vector<TrendSecond>& seconds) {
    for (const TrendSecond& second : seconds) {
        const auto start = m_opened + std::chrono::seconds(second.second);
        Keep({Topic("numerics"), NumericsPayload(second, m_rr, Wall(start)), true});
    }
}

// The event's seconds count from the `opened` passed in, not from m_opened.
void Publisher::TrendEventRaised(const TrendEvent& event, Clock::time_point opened) {
    const auto at = opened + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(event.seconds));
    Keep({Topic("events"),
          EventPayload(Wall(at), event.seconds, EventKindText(event), event.value, event.text),
          false});
}

void Publisher::ConnectionOpened(Clock::time_point at) {
    m_wallOffset = std::chrono::system_clock::now().time_since_epoch() -
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(
                       Clock::now().time_since_epoch());
    m_opened = at;
    // Nothing may carry over from an earlier connection: readings, RR, sensor bits or pleth. The
    // pleth sequence alone runs on.
    m_aggregator = TrendAggregator();
    m_rr.reset();
    m_haveStatus = false;
    m_pleth.clear();
    Status("online", at);
}

// The last readings go out before the offline status, which also tells SayOffline that it need not
// say it again.
void Publisher::ConnectionClosed(Clock::time_point at) {
    Numerics(
        m_aggregator.Finish(std::chrono::duration_cast<std::chrono::microseconds>(at - m_opened)));
    FlushPleth();
    Status("offline", at);
}

void Publisher::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    // RR is updated before the aggregator runs, so the seconds this frame completes already carry
    // it.
    if (frame.settings) {
        m_rr = protocol::ValidValue(frame.settings->rrInterval);
    }
    const auto changed = [&](std::uint8_t bit, const char* off, const char* on) {
        // Before the first frame both bits count as set: a first frame without a finger gives
        // "finger-off", and one with everything in place gives no event.
        const bool was = !m_haveStatus || (m_lastStatus & bit) != 0;
        const bool now = (frame.status & bit) != 0;
        if (was != now) {
            PublishEvent(arrival, QString::fromLatin1(now ? on : off));
        }
    };
    changed(protocol::kStatusSensorOk, "sensor-off", "sensor-on");
    changed(protocol::kStatusFingerOk, "finger-off", "finger-on");
    m_lastStatus = frame.status;
    m_haveStatus = true;
    Numerics(m_aggregator.Add(
        std::chrono::duration_cast<std::chrono::microseconds>(arrival - m_opened), frame));

    if (!frame.pleth) {
        return;
    }
    // Samples come a read at a time. When the next read, as far off as this one was from the last,
    // would find the oldest sample past the period, the message goes now rather than a read late.
    if (!m_pleth.empty() && arrival + (arrival - m_plethLast) - m_plethFirst > kPlethPeriod) {
        FlushPleth(arrival);
    }
    if (m_pleth.empty()) {
        m_plethFirst = arrival;
    }
    m_plethLast = arrival;
    m_pleth.push_back(*frame.pleth);
}

void Publisher::FlushPleth(std::optional<Clock::time_point> nextRead) {
    if (m_pleth.empty() || m_client == nullptr) {
        m_pleth.clear();
        return;
    }
    // The number is used up even if the message is then dropped, so subscribers see a gap in the
    // sequence.
    const std::uint64_t sequence = m_plethSequence++;
    // A read brings the samples written since the one before, so the reads from the first to the
    // next one span the time all of them took; without a next read, first to last is what is known.
    const auto samples = static_cast<double>(m_pleth.size());
    const double span =
        std::chrono::duration<double>(nextRead.value_or(m_plethLast) - m_plethFirst).count();
    // Twenty samples from reads at 0 and 100 ms, with the next read at 200 ms, give 20 / 0.2 = 100
    // a second. A lone sample without a next read, or a span of zero, gives 0.
    const double counted = nextRead ? samples : samples - 1;
    const double rate = counted > 0 && span > 0 ? counted / span : 0.0;
    std::lock_guard lock(m_mutex);
    // Pleth never waits for the broker: with no connection, or eight messages still unsent, it is
    // dropped. The count is of samples, not messages.
    if (!m_connected || m_plethUnsent.size() >= kPlethInFlight) {
        m_plethDropped += m_pleth.size();
    } else {
        int id = 0;
        PublishLocked(
            {Topic("pleth"), PlethPayload(Wall(m_plethFirst), rate, sequence, m_pleth), false},
            kQosPleth, &id);
        m_plethUnsent.insert(id);
    }
    m_pleth.clear();
}

void Publisher::LinkLost(Clock::time_point at) {
    Numerics(
        m_aggregator.Until(std::chrono::duration_cast<std::chrono::microseconds>(at - m_opened)));
    // Sent now, so that samples from before and after the gap do not share a message and its rate.
    FlushPleth();
    Status("link-lost", at);
    PublishEvent(at, QStringLiteral("link-lost"));
}

// The last sensor bits are kept across the gap, so a finger removed meanwhile gives its event with
// the first frame that follows.
void Publisher::LinkRestored(Clock::time_point at) {
    Status("online", at);
    PublishEvent(at, QStringLiteral("link-restored"));
}

} // namespace publish
