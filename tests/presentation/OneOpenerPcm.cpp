// An ALSA playback device of the tests' own that, like a card without a mixer, takes one opener
// at a time: while it is open, a second open fails with EBUSY. It plays in real time (its
// position follows the clock, and running out of audio is an underrun) and appends every frame
// handed to it to a file of raw 16-bit samples, with 50 ms of silence at each prepare, so that
// the runs of the stream stand apart. ALSA loads it as a plugin:
//
//   pcm_type.oneopener { lib "/path/of/this/library.so" }
//   pcm.default { type oneopener file "/path/of/samples.raw" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct OneOpener {
    snd_pcm_ioplug_t io{};
    int lockFd = -1;
    int tickFd = -1; // the poll descriptor: a millisecond tick
    std::FILE* samples = nullptr;
    bool running = false;
    Clock::time_point startedAt;
    snd_pcm_uframes_t handed = 0; // frames handed over since the last prepare

    ~OneOpener() {
        if (samples != nullptr) {
            std::fclose(samples);
        }
        if (tickFd >= 0) {
            ::close(tickFd);
        }
        if (lockFd >= 0) {
            ::close(lockFd); // releases the lock
        }
    }

    // Frames the device has played since it started, never more than it was handed.
    snd_pcm_uframes_t Played() const {
        if (!running) {
            return 0;
        }
        const auto elapsed = std::chrono::duration<double>(Clock::now() - startedAt).count();
        const auto byClock = static_cast<snd_pcm_uframes_t>(elapsed * io.rate);
        return byClock < handed ? byClock : handed;
    }
};

OneOpener& Of(snd_pcm_ioplug_t* io) {
    return *static_cast<OneOpener*>(io->private_data);
}

int Start(snd_pcm_ioplug_t* io) {
    OneOpener& device = Of(io);
    device.running = true;
    device.startedAt = Clock::now();
    return 0;
}

int StopStream(snd_pcm_ioplug_t* io) {
    Of(io).running = false;
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    const OneOpener& device = Of(io);
    const snd_pcm_uframes_t played = device.Played();
    if (device.running && played == device.handed) {
        return -EPIPE; // all played: an underrun, as a card has
    }
    return static_cast<snd_pcm_sframes_t>(played % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    OneOpener& device = Of(io);
    const auto* base =
        static_cast<const char*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 8;
    std::fwrite(base, sizeof(std::int16_t) * io->channels, size, device.samples);
    std::fflush(device.samples);
    device.handed += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int Prepare(snd_pcm_ioplug_t* io) {
    OneOpener& device = Of(io);
    device.running = false;
    device.handed = 0;
    const std::vector<std::int16_t> silence(io->rate / 20 * io->channels, 0);
    std::fwrite(silence.data(), sizeof(std::int16_t), silence.size(), device.samples);
    std::fflush(device.samples);
    return 0;
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int, unsigned short* revents) {
    OneOpener& device = Of(io);
    std::uint64_t ticks = 0;
    [[maybe_unused]] const ssize_t got = ::read(fds[0].fd, &ticks, sizeof ticks);
    const snd_pcm_uframes_t held = device.handed - device.Played();
    *revents = held < io->buffer_size ? POLLOUT : 0;
    return 0;
}

int Close(snd_pcm_ioplug_t* io) {
    delete &Of(io);
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = Start;
    callbacks.stop = StopStream;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.prepare = Prepare;
    callbacks.poll_revents = PollRevents;
    callbacks.close = Close;
    return callbacks;
}();

int Constrain(snd_pcm_ioplug_t* io) {
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
    if (error == 0) {
        error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    }
    if (error == 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    }
    if (error == 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000);
    }
    if (error == 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 65536);
    }
    if (error == 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    }
    return error;
}
} // namespace

extern "C" {
SND_PCM_PLUGIN_DEFINE_FUNC(oneopener) {
    (void)root;
    std::string file;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        const char* value = nullptr;
        if (snd_config_get_id(entry, &id) == 0 && std::strcmp(id, "file") == 0 &&
            snd_config_get_string(entry, &value) == 0) {
            file = value;
        }
    }
    if (file.empty() || stream != SND_PCM_STREAM_PLAYBACK) {
        return -EINVAL;
    }
    auto* device = new OneOpener;
    device->lockFd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (device->lockFd < 0 || ::flock(device->lockFd, LOCK_EX | LOCK_NB) != 0) {
        delete device;
        return -EBUSY;
    }
    device->samples = std::fopen(file.c_str(), "ab");
    device->tickFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const itimerspec tick{{0, 1'000'000}, {0, 1'000'000}};
    if (device->samples == nullptr || device->tickFd < 0 ||
        ::timerfd_settime(device->tickFd, 0, &tick, nullptr) != 0) {
        delete device;
        return -ENOMEM;
    }
    device->io.version = SND_PCM_IOPLUG_VERSION;
    device->io.name = "one opener";
    device->io.callback = &kCallbacks;
    device->io.private_data = device;
    device->io.poll_fd = device->tickFd;
    device->io.poll_events = POLLIN;
    int error = snd_pcm_ioplug_create(&device->io, name, stream, mode);
    if (error < 0) {
        delete device;
        return error;
    }
    error = Constrain(&device->io);
    if (error < 0) {
        snd_pcm_ioplug_delete(&device->io); // closes it
        return error;
    }
    *pcmp = device->io.pcm;
    return 0;
}
SND_PCM_PLUGIN_SYMBOL(oneopener);
}
