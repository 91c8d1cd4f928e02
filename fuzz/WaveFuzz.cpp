// Parses arbitrary bytes as the beep's sound file. Besides the sanitizers' checks: a sound, when
// one is given, has a format and whole frames, and no more samples than the bytes can carry.
#include "sound/WaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "sound file invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<WaveSound> sound = ParseWave(
        QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (sound) {
        Check(sound->channels > 0 && sound->sampleRate > 0, "sound without a format");
        Check(sound->samples.size() % sound->channels == 0, "sound ends in part of a frame");
        Check(sound->samples.size() * sizeof(std::int16_t) <= size, "more samples than bytes");
    }
    return 0;
}
