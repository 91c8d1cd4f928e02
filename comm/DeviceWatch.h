#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// Tells when a device path may have come back, without polling: the kernel reports changes in
// the nearest folder of the path that exists (a by-id folder may go away with its last device).
// After a failed attempt, RetryLater asks again a few times, each wait doubled, in case the
// device came back before it could be used (its permissions set a moment later).
//
// The question is always asked from a timer's expiry, so the asker may end the watch there.
class DeviceWatch {
public:
    DeviceWatch(QString path, std::function<void()> maybeBack);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    void RetryLater();

private:
    void Arm();

    static constexpr std::chrono::milliseconds kFirstRetry{100};
    static constexpr std::chrono::milliseconds kLastRetry{1600};

    const QString m_path;
    const std::function<void()> m_maybeBack;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<QTimer> m_ask;
    std::chrono::milliseconds m_nextRetry = kFirstRetry;
};
