#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// Tells when a device path may have come back, without polling: the kernel reports changes in
// the nearest folder of the path that exists (a by-id folder may go away with its last device).
// A device can be back and still not usable: its permissions set a moment later, or another
// program holding it. After a failed attempt RetryLater asks again, each wait doubled up to
// kSlowRetry, and then every kSlowRetry for as long as the attempts fail; a change in the
// folder asks at once and starts the back-off again.
//
// The question is always asked from a timer's expiry, so the asker may end the watch there.
class DeviceWatch {
public:
    DeviceWatch(QString path, std::function<void()> maybeBack);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    void RetryLater();

    static constexpr std::chrono::milliseconds kFirstRetry{100};
    static constexpr std::chrono::milliseconds kSlowRetry{3000};

private:
    void Arm();

    const QString m_path;
    const std::function<void()> m_maybeBack;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<QTimer> m_ask;
    std::chrono::milliseconds m_nextRetry = kFirstRetry;
};
