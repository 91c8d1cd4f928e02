/*
 * Holds the steps that libmosquitto clients share: library set-up, login and TLS, the first
 * connection, and the shutdown. The library is initialised before a client is created, and the
 * login is set before connecting. Connecting and ending can both block, so each runs on its own
 * thread; the first is joined on Stop, the second is left to finish alone.
 */
#include "publish/BrokerClient.h"

#include <mosquitto.h>

#include <algorithm>
#include <future>
#include <memory>

namespace publish {

void InitBrokerLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string BrokerAddress(const BrokerUrl& url) {
    return url.host + ":" + std::to_string(url.port);
}

std::string SetUpBrokerLogin(mosquitto* client, const BrokerUrl& url,
                             const std::optional<std::string>& password,
                             const std::string& caFile) {
    int result = MOSQ_ERR_SUCCESS;
    if (!url.user.empty()) {
        result = mosquitto_username_pw_set(client, url.user.c_str(),
                                           password ? password->c_str() : nullptr);
    }
    if (result == MOSQ_ERR_SUCCESS && url.tls) {
        const bool ownCa = !caFile.empty();
        // Either a CA file or a CA directory is passed, the other being null; libmosquitto needs
        // at least one of them.
        result = mosquitto_tls_set(client, ownCa ? caFile.c_str() : nullptr,
                                   ownCa ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (result == MOSQ_ERR_SUCCESS) {
            result = mosquitto_tls_insecure_set(client, false);
        }
    }
    if (result != MOSQ_ERR_SUCCESS) {
        return "cannot set the MQTT client up: " + std::string(mosquitto_strerror(result));
    }
    return {};
}

void EndOnItsOwn(std::function<void()> end) {
    // The promise is shared with the thread because the caller may stop waiting and return first;
    // a promise on the caller's stack would then be gone when the thread sets it.
    auto ended = std::make_shared<std::promise<void>>();
    const std::future<void> done = ended->get_future();
    std::thread([end = std::move(end), ended] {
        end();
        ended->set_value();
    }).detach();
    done.wait_for(kEndPatience);
}

void FirstConnection::Start(mosquitto* client, const BrokerUrl& url, int keepAliveSeconds,
                            std::chrono::seconds firstDelay, std::chrono::seconds longestDelay,
                            FailureReport onFailure) {
    // The arguments are captured by copy, since the thread outlives this call. Only the pointer to
    // the client is copied, so the client must live until Stop has returned.
    m_thread = std::thread([=, this] {
        std::chrono::seconds delay = firstDelay;
        // The lock is held during a try and during onFailure, and released only while waiting.
        // Stop therefore waits for a running try, and must not be called from onFailure.
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const int result =
                mosquitto_connect_async(client, url.host.c_str(), url.port, keepAliveSeconds);
            if (result == MOSQ_ERR_SUCCESS) {
                return;
            }
            if (result == MOSQ_ERR_TLS) {
                onFailure("the TLS handshake with the broker " + BrokerAddress(url) + " failed",
                          true);
                return;
            }
            onFailure("the broker " + BrokerAddress(url) +
                          " is unreachable: " + mosquitto_strerror(result),
                      false);
            m_stopRequested.wait_for(lock, delay, [this] { return m_stopping; });
            // With a first delay of 1 s and a longest of 5 s, the waits are 1, 2, 4, 5, 5 s.
            delay = std::min(delay * 2, longestDelay);
        }
    });
}

void FirstConnection::Stop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // check of the flag and its wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    // Makes Stop harmless when Start never ran or when Stop ran before, as it does when the
    // destructor follows an explicit call.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace publish
