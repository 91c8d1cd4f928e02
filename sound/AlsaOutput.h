#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The program's sound on the sound system's "default" ALSA device: one stream for every player,
// so that a device that takes one opener at a time (a card without a mixer) plays them all.
// Each player is a voice of the output. Sounds of several voices that overlap are mixed; a sound
// of another format than the one playing waits until the stream is free. A request made while
// the voice's previous sound still plays is dropped.
//
// A worker thread reads each file when its request is taken and plays it. The device stays open,
// stopped, between sounds, so that a sound starts with its first samples; it is opened anew for
// a sound of another format and after a failure. Without a usable device nothing is played and
// nothing is reported; a file that cannot be read gives the voice's `missingFileSound` instead,
// run on the event thread.
class AlsaOutput {
public:
    using Voice = std::uint64_t;

    // The output the program's players share: the same one while any of them holds it.
    static std::shared_ptr<AlsaOutput> Shared();

    AlsaOutput();
    // Cuts whatever plays and returns at once.
    ~AlsaOutput();
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    Voice AddVoice(std::function<void()> missingFileSound);
    // Cuts the voice's sound; its requests are forgotten.
    void RemoveVoice(Voice voice);
    void Play(Voice voice, const QString& path);

private:
    struct VoiceState {
        std::function<void()> missingFileSound;
        std::optional<QString> request;
        bool busy = false; // a request is pending or its sound plays
    };
    struct Request {
        Voice voice;
        QString path;
        std::function<void()> missingFileSound;
    };

    void Run();
    // Worker: the requests made since the last look.
    std::vector<Request> TakeRequests();
    bool HasVoice(Voice voice);
    void Free(Voice voice);
    // Wakes the worker wherever it waits.
    void Wake();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Voice, VoiceState> m_voices; // guarded by m_mutex
    Voice m_lastVoice = 0;                // guarded by m_mutex
    bool m_requested = false;             // guarded by m_mutex: a request waits, or a voice left
    std::atomic<bool> m_stopping{false};
    const int m_wakeEvent; // eventfd: wakes the worker's waits for the device and for time
    std::thread m_worker;
};
