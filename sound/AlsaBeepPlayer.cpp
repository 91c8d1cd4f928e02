#include "sound/AlsaBeepPlayer.h"

#include "sound/WaveFile.h"

#include <QCoreApplication>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr char kDevice[] = "default";
// The device's buffer: long enough that a loaded machine refills it in time during a sound,
// short because a sound server may size its own output's latency from it.
constexpr unsigned kLatencyUs = 50000;
// Audio handed to the device at a time; the player's end is looked at between slices.
constexpr std::uint64_t kSliceMs = 50;
// How much longer than the sound itself a device may take before it counts as stalled.
constexpr auto kStallAllowance = std::chrono::seconds(1);

// A missing or busy device is not worth a word on the terminal.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

// The device as the worker keeps it between sounds: open and ready, for one format.
struct Device {
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm;
    unsigned channels = 0;
    unsigned sampleRate = 0;
};

// How a playing sound learns that the player ends: the flag, and a descriptor that wakes waits.
struct StopRequest {
    const std::atomic<bool>& requested;
    int event;
};

enum class WaitResult { Ready, TimedOut, Stopped };

// Waits until the device can take more audio (when `pcm` is given), the player ends or `until`
// passes.
WaitResult Wait(snd_pcm_t* pcm, const StopRequest& stop, Clock::time_point until) {
    const int deviceCount = pcm ? std::max(snd_pcm_poll_descriptors_count(pcm), 0) : 0;
    std::vector<pollfd> fds(static_cast<std::size_t>(deviceCount) + 1);
    if (deviceCount > 0) {
        snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(deviceCount));
    }
    fds.back() = {stop.event, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        const int timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (fds.back().revents != 0) {
            return WaitResult::Stopped;
        }
        if (ready <= 0) {
            return WaitResult::TimedOut;
        }
        unsigned short revents = 0;
        if (snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(deviceCount),
                                             &revents) < 0 ||
            (revents & (POLLOUT | POLLERR)) != 0) {
            return WaitResult::Ready; // an error shows in the next write
        }
    }
}

// Hands the sound to the device a slice at a time. False when the player ends, the device fails
// or it takes no audio until the deadline.
bool WriteAll(snd_pcm_t* pcm, const WaveSound& sound, const StopRequest& stop,
              Clock::time_point deadline) {
    const auto slice = std::max<snd_pcm_uframes_t>(
        1, static_cast<snd_pcm_uframes_t>(sound.sampleRate * kSliceMs / 1000));
    const std::int16_t* next = sound.samples.data();
    snd_pcm_uframes_t left = sound.samples.size() / sound.channels;
    while (left > 0) {
        if (stop.requested) {
            return false;
        }
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, next, std::min(left, slice));
        if (written == -EAGAIN) {
            if (Wait(pcm, stop, deadline) != WaitResult::Ready) {
                return false;
            }
        } else if (written < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                return false;
            }
        } else {
            next += static_cast<std::size_t>(written) * sound.channels;
            left -= static_cast<snd_pcm_uframes_t>(written);
        }
    }
    return true;
}

// Waits until the device has played what it holds, and at least until `heardBy`. A drain would
// wait for the same, but on a device that stopped taking audio it never returns, and nothing
// could end it.
void PlayOut(snd_pcm_t* pcm, unsigned sampleRate, const StopRequest& stop,
             Clock::time_point heardBy, Clock::time_point deadline) {
    // On a device that waited open before the sound, the sound server's plugin reports too
    // short a delay, and believing it cut the sound: until the sound's length has passed, the
    // delay is not asked.
    if (Wait(nullptr, stop, heardBy) == WaitResult::Stopped) {
        return;
    }
    snd_pcm_sframes_t delay = 0;
    while (snd_pcm_delay(pcm, &delay) == 0 && delay > 0 && Clock::now() < deadline) {
        const bool running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING;
        const auto held = std::chrono::microseconds(1'000'000LL * delay / sampleRate);
        if (Wait(nullptr, stop, std::min(Clock::now() + held, deadline)) == WaitResult::Stopped) {
            return;
        }
        // Once the buffer has run empty the delay is no longer updated; what it last counted
        // has been heard by now.
        if (!running) {
            return;
        }
    }
}

// Makes `device` ready for `sound`: the open one when it has the sound's format, otherwise the
// device opened anew. False without a usable device.
bool ReadyFor(Device& device, const WaveSound& sound) {
    if (device.pcm && device.channels == sound.channels && device.sampleRate == sound.sampleRate) {
        return true;
    }
    device.pcm.reset();
    snd_pcm_t* rawPcm = nullptr;
    // Non-blocking throughout: a device held by another program fails at once, and every wait
    // for the device is a poll that the player's end wakes.
    if (snd_pcm_open(&rawPcm, kDevice, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           sound.channels, sound.sampleRate, 1, kLatencyUs) < 0) {
        return false;
    }
    // Playback starts with the first samples written rather than with a full buffer.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    if (snd_pcm_sw_params_current(pcm.get(), software) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm.get(), software, 1) < 0 ||
        snd_pcm_sw_params(pcm.get(), software) < 0) {
        return false;
    }
    device = {std::move(pcm), sound.channels, sound.sampleRate};
    return true;
}

void PlaySound(Device& device, const WaveSound& sound, const StopRequest& stop) {
    if (!ReadyFor(device, sound)) {
        return;
    }
    snd_pcm_t* pcm = device.pcm.get();
    const auto frames = static_cast<std::int64_t>(sound.samples.size() / sound.channels);
    const auto length = std::chrono::microseconds(1'000'000LL * frames / sound.sampleRate);
    // The first samples written start the sound.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + length + kStallAllowance;
    const bool written = WriteAll(pcm, sound, stop, deadline);
    if (written) {
        PlayOut(pcm, sound.sampleRate, stop, start + length, deadline);
    }
    // What the device still holds goes: the sound has been heard, the player ends or the
    // device stalled. Stopped and prepared, the device waits for the next sound streaming
    // nothing; one that failed is opened anew for it.
    snd_pcm_drop(pcm);
    if (!written || snd_pcm_prepare(pcm) < 0) {
        device.pcm.reset();
    }
}
} // namespace

AlsaBeepPlayer::AlsaBeepPlayer(std::function<void()> missingFileSound)
    : m_missingFileSound(std::move(missingFileSound)), m_stopEvent(::eventfd(0, EFD_CLOEXEC)) {
    snd_lib_error_set_handler(&IgnoreAlsaError);
    m_worker = std::thread(&AlsaBeepPlayer::Run, this);
}

AlsaBeepPlayer::~AlsaBeepPlayer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stopEvent, &one, sizeof one);
    m_worker.join();
    ::close(m_stopEvent);
}

void AlsaBeepPlayer::Play(const QString& path) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_busy) {
            return;
        }
        m_busy = true;
        m_request = path;
    }
    m_wake.notify_all();
}

void AlsaBeepPlayer::Run() {
    Device device;
    const StopRequest stop{m_stopping, m_stopEvent};
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_request.has_value(); });
        if (m_stopping) {
            return;
        }
        const QString path = *std::exchange(m_request, std::nullopt);
        lock.unlock();
        if (const std::optional<WaveSound> sound = ReadWaveFile(path)) {
            PlaySound(device, *sound, stop);
        } else {
            QMetaObject::invokeMethod(QCoreApplication::instance(), m_missingFileSound,
                                      Qt::QueuedConnection);
        }
        lock.lock();
        m_busy = false;
    }
}
