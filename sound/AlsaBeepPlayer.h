#pragma once

#include "sound/BeepPlayer.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Plays a sound file on the sound system's "default" ALSA device from a worker thread. The
// file is read anew for every request. A request made while the previous sound still plays
// is dropped. Without a usable device nothing is played and nothing is reported; a file that
// cannot be read gives `missingFileSound` instead, run on the event thread. Destroying the
// player cuts a playing sound short and returns at once. The device stays open, stopped,
// between sounds, so that a sound starts with its first samples; it is opened anew for a
// sound of another format and after a failure.
class AlsaBeepPlayer : public BeepPlayer {
public:
    explicit AlsaBeepPlayer(std::function<void()> missingFileSound);
    ~AlsaBeepPlayer() override;
    AlsaBeepPlayer(const AlsaBeepPlayer&) = delete;
    AlsaBeepPlayer& operator=(const AlsaBeepPlayer&) = delete;

    void Play(const QString& path) override;

private:
    void Run();

    const std::function<void()> m_missingFileSound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_request; // guarded by m_mutex
    bool m_busy = false;              // guarded by m_mutex: a request is pending or playing
    std::atomic<bool> m_stopping{false};
    const int m_stopEvent; // eventfd, readable from the player's end on: wakes a playing sound
    std::thread m_worker;
};
