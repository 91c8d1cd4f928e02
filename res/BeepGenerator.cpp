// Writes the monitor's beep: a short mono tone that fades in and out without a click.
#include "res/WaveWriter.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
constexpr double kToneHz = 1760.0;
constexpr double kLengthSeconds = 0.080;
constexpr double kFadeSeconds = 0.012;
// Half of the largest 16-bit value, so the rounded product with a sine and an envelope of at most
// 1 fits the sample type.
constexpr double kAmplitude = 0.5 * 32767.0;

std::vector<std::int16_t> MakeTone() {
    const auto count = static_cast<std::size_t>(kLengthSeconds * kToneSampleRate);
    // Truncated to whole samples: 0.012 * 44100 = 529.2 gives 529 for each end, out of 3528 in the
    // tone.
    const auto fade = static_cast<std::size_t>(kFadeSeconds * kToneSampleRate);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * kToneHz * i / kToneSampleRate;
        // The tone holds 1760 * 0.080 = 140.8 cycles, so it would stop in mid-cycle; the envelope
        // brings the last sample to 0 all the same.
        samples[i] = static_cast<std::int16_t>(
            std::lround(kAmplitude * FadeEnvelope(i, count, fade) * std::sin(phase)));
    }
    return samples;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        // Exit status 2 means wrong usage, 1 a file that could not be written.
        return 2;
    }
    if (!WriteWave(argv[1], MakeTone())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
