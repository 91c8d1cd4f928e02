/*
 * Plays a sound file on ALSA's default device from a worker thread, so the caller of Play does not
 * wait for the file or the device. Play leaves a path in m_request and wakes the worker; Run takes
 * it, then reads and plays the file with the mutex released. The mutex guards the request and the
 * busy flag, and the stop flag with the same condition variable cuts a sound short when the player
 * is destroyed.
 */
#include "AlsaBeepPlayer.h"

#include "WaveFile.h"

#include <QCoreApplication>

#include <alsa/asoundlib.h>

#include <chrono>
#include <memory>
#include <utility>

namespace {
constexpr char kDevice[] = "default";
constexpr unsigned kLatencyUs = 100000;

// A missing or busy device is not worth a word on the terminal.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
} // namespace

AlsaBeepPlayer::AlsaBeepPlayer(std::function<void()> missingFileSound)
    : m_missingFileSound(std::move(missingFileSound)) {
    snd_lib_error_set_handler(&IgnoreAlsaError);
    // Started last, because Run uses the mutex, the condition and the flags at once.
    m_worker = std::thread(&AlsaBeepPlayer::Run, this);
}

AlsaBeepPlayer::~AlsaBeepPlayer() {
    {
        // Set under the lock, or the worker could miss the wake-up between testing the flag and
        // going to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void AlsaBeepPlayer::Play(const QString& path) {
    {
        const std::lock_guard lock(m_mutex);
        // A request during a sound is dropped, not queued; the flag stays set until PlayFile has
        // returned.
        if (m_busy) {
            return;
        }
        m_busy = true;
        m_request = path;
    }
    m_wake.notify_all();
}

void AlsaBeepPlayer::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_request.has_value(); });
        if (m_stopping) {
            return;
        }
        const QString path = *std::exchange(m_request, std::nullopt);
        lock.unlock();
        PlayFile(path);
        lock.lock();
        m_busy = false;
    }
}

void AlsaBeepPlayer::PlayFile(const QString& path) {
    const std::optional<WaveSound> sound = ReadWaveFile(path);
    if (!sound) {
        // Queued, so the callback runs on the application object's thread and not on this worker.
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_missingFileSound,
                                  Qt::QueuedConnection);
        return;
    }
    PlaySound(*sound);
}

void AlsaBeepPlayer::PlaySound(const WaveSound& sound) {
    snd_pcm_t* rawPcm = nullptr;
    // Opened without blocking so a device held by another program fails at once.
    if (snd_pcm_open(&rawPcm, kDevice, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return;
    }
    const std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
    // Back to blocking mode, so that writing waits for room in the buffer.
    if (snd_pcm_nonblock(pcm.get(), 0) < 0 ||
        snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           sound.channels, sound.sampleRate, 1, kLatencyUs) < 0) {
        return;
    }

    const std::int16_t* next = sound.samples.data();
    // ALSA counts frames, one sample per channel: 4410 samples in 2 channels are 2205 frames.
    snd_pcm_uframes_t left = sound.samples.size() / sound.channels;
    while (left > 0 && !m_stopping) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), next, left);
        if (written < 0) {
            // After a successful recovery the same samples are written again.
            written = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1);
            if (written < 0) {
                return;
            }
            continue;
        }
        next += static_cast<std::size_t>(written) * sound.channels;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    // A sound shorter than the buffer has not started by itself.
    if (snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED) {
        snd_pcm_start(pcm.get());
    }

    // Wait until the device has nearly played it, wakeable by the player's end; the drain
    // then only covers what the delay estimate missed.
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm.get(), &delay) == 0 && delay > 0) {
        // The delay is in frames: 4410 at 44100 per second give 100000 microseconds.
        const auto remaining = std::chrono::microseconds(1'000'000LL * delay / sound.sampleRate);
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, remaining, [this] { return m_stopping.load(); });
    }
    if (m_stopping) {
        snd_pcm_drop(pcm.get());
    } else {
        snd_pcm_drain(pcm.get());
    }
}
