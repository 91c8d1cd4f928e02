#pragma once

#include "publish/BrokerUrl.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;

namespace publish {

// What every client of the broker (the publisher, the station board) sets up alike.

// libmosquitto's global set-up, once a process.
void InitBrokerLibrary();

// "host:port", as messages name the broker.
std::string BrokerAddress(const BrokerUrl& url);

// Sets the client's login and, for mqtts://, TLS with the broker's certificate checked against
// `caFile`, or the system's certificates when it is empty. Empty, or why it cannot be done.
std::string SetUpBrokerLogin(mosquitto* client, const BrokerUrl& url,
                             const std::optional<std::string>& password, const std::string& caFile);

// Runs `end`, which ends a client of the broker, on a thread of its own, and waits for it up to
// kEndPatience. Ending a client waits for libmosquitto's thread, and a connection being made to a
// host that drops its packets holds that thread until the system gives up on it, minutes later:
// the caller goes on meanwhile, so nothing of its own may be left for the client to reach.
inline constexpr std::chrono::milliseconds kEndPatience{200};
void EndOnItsOwn(std::function<void()> end);

// libmosquitto reconnects by itself only once a connection has begun. The first one, with its
// name lookup, is tried on a thread of its own, and again after a growing delay, until it has
// begun, the TLS handshake has failed (which does not mend itself), or Stop is called.
class FirstConnection {
public:
    // Called on that thread at each failed try; `lasting` for a failed TLS handshake, after
    // which it tries no more.
    using FailureReport = std::function<void(const std::string& reason, bool lasting)>;

    FirstConnection() = default;
    ~FirstConnection() { Stop(); }
    FirstConnection(const FirstConnection&) = delete;
    FirstConnection& operator=(const FirstConnection&) = delete;

    void Start(mosquitto* client, const BrokerUrl& url, int keepAliveSeconds,
               std::chrono::seconds firstDelay, std::chrono::seconds longestDelay,
               FailureReport onFailure);
    // Ends the tries and waits for the thread.
    void Stop();

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
};

} // namespace publish
