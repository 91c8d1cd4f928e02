#include "sound/AlsaOutput.h"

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
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr char kDevice[] = "default";
// The device's buffer: long enough that a loaded machine refills it in time during a sound,
// short because a sound server may size its own output's latency from it.
constexpr unsigned kLatencyUs = 50000;
// Audio handed to the device at a time; requests and the output's end are looked at between
// slices.
constexpr std::uint64_t kSliceMs = 50;
// How much longer than the audio itself a device may take before it counts as stalled.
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

    bool Plays(const WaveSound& sound) const {
        return pcm && channels == sound.channels && sampleRate == sound.sampleRate;
    }
};

std::chrono::microseconds Duration(std::int64_t frames, unsigned sampleRate) {
    return std::chrono::microseconds(1'000'000LL * frames / sampleRate);
}

// A sound being handed to the device or heard.
struct Playing {
    AlsaOutput::Voice voice;
    WaveSound sound;
    std::size_t written = 0; // frames handed to the device
    // When its last samples will have been heard; set with its first samples.
    std::optional<Clock::time_point> heardBy{};

    std::size_t Frames() const { return sound.samples.size() / sound.channels; }
    bool Written() const { return written == Frames(); }
};

enum class WaitResult { Ready, TimedOut, Woken };

// Waits until the device can take more audio (when `pcm` is given), the output's wake-up event
// comes (it is taken) or `until` passes.
WaitResult Wait(snd_pcm_t* pcm, int wakeEvent, Clock::time_point until) {
    const int deviceCount = pcm ? std::max(snd_pcm_poll_descriptors_count(pcm), 0) : 0;
    std::vector<pollfd> fds(static_cast<std::size_t>(deviceCount) + 1);
    if (deviceCount > 0) {
        snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(deviceCount));
    }
    fds.back() = {wakeEvent, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        const int timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (fds.back().revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeEvent, &count, sizeof count);
            return WaitResult::Woken;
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

// Makes `device` ready for `sound`: the open one when it has the sound's format, otherwise the
// device opened anew. False without a usable device.
bool ReadyFor(Device& device, const WaveSound& sound) {
    if (device.Plays(sound)) {
        return true;
    }
    device.pcm.reset();
    snd_pcm_t* rawPcm = nullptr;
    // Non-blocking throughout: a device held by another program fails at once, and every wait
    // for the device is a poll that the output's wake-up ends.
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

// The next slice of every sound that has samples left, added up.
void Mix(const std::vector<Playing>& playing, const Device& device,
         std::vector<std::int16_t>& slice) {
    std::size_t frames = 0;
    for (const Playing& sound : playing) {
        frames = std::max(frames, sound.Frames() - sound.written);
    }
    frames = std::min<std::size_t>(frames,
                                   std::max<std::uint64_t>(1, device.sampleRate * kSliceMs / 1000));
    std::vector<std::int32_t> sum(frames * device.channels, 0);
    for (const Playing& sound : playing) {
        const std::size_t from = sound.written * device.channels;
        const std::size_t count = std::min(sum.size(), sound.sound.samples.size() - from);
        for (std::size_t i = 0; i < count; ++i) {
            sum[i] += sound.sound.samples[from + i];
        }
    }
    slice.resize(sum.size());
    for (std::size_t i = 0; i < sum.size(); ++i) {
        slice[i] = static_cast<std::int16_t>(
            std::clamp<std::int32_t>(sum[i], std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max()));
    }
}

// After the last sound: waits until the device has played what it still holds, and says
// whether it has (false: woken first). A drain would wait for the same, but on a device that
// stopped taking audio it never returns, and nothing could end it.
bool PlayedOut(snd_pcm_t* pcm, unsigned sampleRate, int wakeEvent) {
    const Clock::time_point deadline = Clock::now() + kStallAllowance;
    snd_pcm_sframes_t delay = 0;
    while (snd_pcm_delay(pcm, &delay) == 0 && delay > 0 && Clock::now() < deadline) {
        const bool running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING;
        const auto until = std::min(Clock::now() + Duration(delay, sampleRate), deadline);
        if (Wait(nullptr, wakeEvent, until) == WaitResult::Woken) {
            return false;
        }
        // Once the buffer has run empty the delay is no longer updated; what it last counted
        // has been heard by now.
        if (!running) {
            break;
        }
    }
    return true;
}

// Stops the device, dropping what it still holds: it waits for the next sound streaming
// nothing. One that fails here is opened anew for it.
void Stop(Device& device) {
    if (!device.pcm) {
        return;
    }
    snd_pcm_drop(device.pcm.get());
    if (snd_pcm_prepare(device.pcm.get()) < 0) {
        device.pcm.reset();
    }
}
} // namespace

std::shared_ptr<AlsaOutput> AlsaOutput::Shared() {
    static std::mutex mutex;
    static std::weak_ptr<AlsaOutput> shared;
    const std::lock_guard lock(mutex);
    std::shared_ptr<AlsaOutput> output = shared.lock();
    if (!output) {
        output = std::make_shared<AlsaOutput>();
        shared = output;
    }
    return output;
}

AlsaOutput::AlsaOutput() : m_wakeEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    snd_lib_error_set_handler(&IgnoreAlsaError);
    m_worker = std::thread(&AlsaOutput::Run, this);
}

AlsaOutput::~AlsaOutput() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    Wake();
    m_worker.join();
    ::close(m_wakeEvent);
}

AlsaOutput::Voice AlsaOutput::AddVoice(std::function<void()> missingFileSound) {
    const std::lock_guard lock(m_mutex);
    const Voice voice = ++m_lastVoice;
    m_voices[voice].missingFileSound = std::move(missingFileSound);
    return voice;
}

void AlsaOutput::RemoveVoice(Voice voice) {
    {
        const std::lock_guard lock(m_mutex);
        m_voices.erase(voice);
        m_requested = true;
    }
    Wake();
}

void AlsaOutput::Play(Voice voice, const QString& path) {
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_voices.find(voice);
        if (found == m_voices.end() || found->second.busy) {
            return;
        }
        found->second.busy = true;
        found->second.request = path;
        m_requested = true;
    }
    Wake();
}

void AlsaOutput::Wake() {
    m_wake.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeEvent, &one, sizeof one);
}

std::vector<AlsaOutput::Request> AlsaOutput::TakeRequests() {
    std::vector<Request> requests;
    const std::lock_guard lock(m_mutex);
    m_requested = false;
    for (auto& [voice, state] : m_voices) {
        if (state.request) {
            requests.push_back(
                {voice, *std::exchange(state.request, std::nullopt), state.missingFileSound});
        }
    }
    return requests;
}

bool AlsaOutput::HasVoice(Voice voice) {
    const std::lock_guard lock(m_mutex);
    return m_voices.contains(voice);
}

void AlsaOutput::Free(Voice voice) {
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_voices.find(voice); found != m_voices.end()) {
        found->second.busy = false;
    }
}

void AlsaOutput::Run() {
    Device device;
    std::vector<Playing> playing; // of the device's format, handed to it or being heard
    std::deque<Playing> waiting;  // of another format, for when the stream is free
    std::vector<std::int16_t> slice;
    // Once a slice is due the device must take it by this time, or it counts as stalled.
    Clock::time_point stalledAfter;
    const auto dropAll = [&] {
        for (const Playing& sound : playing) {
            Free(sound.voice);
        }
        playing.clear();
    };
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (playing.empty() && waiting.empty()) {
                m_wake.wait(lock, [this] { return m_stopping || m_requested; });
            }
        }
        if (m_stopping) {
            if (device.pcm) {
                snd_pcm_drop(device.pcm.get()); // cut short, not played out
            }
            return;
        }

        for (Request& request : TakeRequests()) {
            if (std::optional<WaveSound> sound = ReadWaveFile(request.path)) {
                if (sound->samples.empty()) {
                    Free(request.voice); // heard at once
                } else {
                    waiting.push_back({request.voice, std::move(*sound)});
                }
            } else {
                QMetaObject::invokeMethod(QCoreApplication::instance(),
                                          std::move(request.missingFileSound),
                                          Qt::QueuedConnection);
                Free(request.voice);
            }
        }
        // The sounds of a player that ended go at once.
        const std::size_t before = playing.size();
        std::erase_if(playing, [this](const Playing& sound) { return !HasVoice(sound.voice); });
        std::erase_if(waiting, [this](const Playing& sound) { return !HasVoice(sound.voice); });
        if (playing.empty() && before > 0) {
            Stop(device);
        }

        if (playing.empty() && !waiting.empty() && !ReadyFor(device, waiting.front().sound)) {
            Free(waiting.front().voice); // no usable device: nothing is played
            waiting.pop_front();
            continue;
        }
        const bool wasIdle = playing.empty();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (device.Plays(it->sound)) {
                playing.push_back(std::move(*it));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        if (playing.empty()) {
            continue;
        }
        snd_pcm_t* pcm = device.pcm.get();
        if (wasIdle) {
            stalledAfter = Clock::now() + std::chrono::milliseconds(kSliceMs) + kStallAllowance;
        }

        // Sounds that have been heard free their players for the next request; the last one
        // ends the stream below.
        const auto freeHeard = [&] {
            const Clock::time_point now = Clock::now();
            std::erase_if(playing, [&](const Playing& sound) {
                const bool heard = sound.Written() && now >= *sound.heardBy;
                if (heard) {
                    Free(sound.voice);
                }
                return heard;
            });
        };
        if (std::any_of(playing.begin(), playing.end(),
                        [](const Playing& sound) { return !sound.Written(); })) {
            freeHeard();
            Mix(playing, device, slice);
            snd_pcm_sframes_t queued = 0;
            if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &queued) < 0) {
                queued = 0;
            }
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm, slice.data(), slice.size() / device.channels);
            if (written == -EAGAIN || written == 0) {
                if (Wait(pcm, m_wakeEvent, stalledAfter) == WaitResult::TimedOut) {
                    dropAll(); // the device stalled
                    device.pcm.reset();
                }
            } else if (written < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                    dropAll();
                    device.pcm.reset();
                }
            } else {
                const Clock::time_point at = Clock::now();
                for (Playing& sound : playing) {
                    if (sound.Written()) {
                        continue;
                    }
                    // Its first samples are heard after what the device held before them.
                    if (!sound.heardBy) {
                        sound.heardBy =
                            at + Duration(queued, device.sampleRate) +
                            Duration(static_cast<std::int64_t>(sound.Frames()), device.sampleRate);
                    }
                    sound.written =
                        std::min(sound.Frames(), sound.written + static_cast<std::size_t>(written));
                }
                stalledAfter = at + Duration(written, device.sampleRate) + kStallAllowance;
            }
            continue;
        }

        // Everything is with the device: wait until each sound has been heard, then until the
        // device has played out what it holds. A request meanwhile is mixed into the stream.
        Clock::time_point next = Clock::time_point::max();
        for (const Playing& sound : playing) {
            next = std::min(next, *sound.heardBy);
        }
        if (Wait(nullptr, m_wakeEvent, next) == WaitResult::Woken) {
            continue;
        }
        if (std::any_of(playing.begin(), playing.end(),
                        [](const Playing& sound) { return Clock::now() < *sound.heardBy; })) {
            freeHeard();
        } else if (PlayedOut(pcm, device.sampleRate, m_wakeEvent)) {
            dropAll();
            Stop(device);
        }
    }
}
