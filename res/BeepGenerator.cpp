// Writes the monitor's beep: a short mono tone as a 16-bit PCM RIFF/WAVE file. The tone
// fades in and out over a raised cosine so it starts and ends without a click.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {
constexpr std::uint32_t kSampleRate = 44100;
constexpr double kToneHz = 1760.0;
constexpr double kLengthSeconds = 0.080;
constexpr double kFadeSeconds = 0.012;
constexpr double kAmplitude = 0.5 * 32767.0;

void Put16(std::ofstream& out, std::uint16_t value) {
    const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, sizeof bytes);
}

void Put32(std::ofstream& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::vector<std::int16_t> MakeTone() {
    const auto count = static_cast<std::size_t>(kLengthSeconds * kSampleRate);
    const auto fade = static_cast<std::size_t>(kFadeSeconds * kSampleRate);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t edge = std::min(i, count - 1 - i);
        const double envelope =
            edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
        const double phase = 2.0 * std::numbers::pi * kToneHz * i / kSampleRate;
        samples[i] =
            static_cast<std::int16_t>(std::lround(kAmplitude * envelope * std::sin(phase)));
    }
    return samples;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const std::vector<std::int16_t> samples = MakeTone();
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    Put32(out, 36 + dataSize);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kSampleRate);
    Put32(out, kSampleRate * sizeof(std::int16_t));
    Put16(out, sizeof(std::int16_t));
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataSize);
    for (const std::int16_t sample : samples) {
        Put16(out, static_cast<std::uint16_t>(sample));
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
