#pragma once

// A subscriber to `orteva-dazi/#` through libmosquitto, with a session the broker keeps (so it
// misses nothing while the broker restarts). Collects every message with its retained flag and
// when it came.

#include <mosquitto.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::chrono::steady_clock::time_point received;
};

class Subscriber {
public:
    Subscriber(int port, const std::string& id) {
        mosquitto_lib_init();
        m_client = mosquitto_new(id.c_str(), false, this);
        mosquitto_username_pw_set(m_client, "rec", "secret");
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void*, int result) {
            if (result == 0) {
                mosquitto_subscribe(client, nullptr, "orteva-dazi/#", 1);
            }
        });
        mosquitto_message_callback_set(
            m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto& subscriber = *static_cast<Subscriber*>(self);
                std::lock_guard lock(subscriber.m_mutex);
                subscriber.m_messages.push_back(
                    {message->topic,
                     std::string(static_cast<const char*>(message->payload),
                                 static_cast<std::size_t>(message->payloadlen)),
                     message->retain, std::chrono::steady_clock::now()});
            });
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the subscriber cannot connect");
        }
    }
    ~Subscriber() {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    std::vector<ReceivedMessage> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<ReceivedMessage> On(const std::string& topic) const {
        std::vector<ReceivedMessage> found;
        for (const ReceivedMessage& message : Messages()) {
            if (message.topic == topic) {
                found.push_back(message);
            }
        }
        return found;
    }
    // Waits until `done` holds for the messages so far; false past the patience.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                 std::chrono::seconds patience = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done(Messages())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    std::vector<ReceivedMessage> m_messages;
};
