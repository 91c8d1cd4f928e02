// Writes the alarm tone: one burst of three pulses, the pattern of a medium-priority alarm.
// Each pulse is a harmonic-rich tone (a fundamental and four overtones falling as 1/k), lower
// and longer than the beat beep so the two are never confused.
#include "res/AlarmTone.h"
#include "res/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
constexpr int kHarmonics = 5;
constexpr double kPeak = 0.5 * 32767.0;

std::vector<double> MakePulse() {
    const auto count = static_cast<std::size_t>(kAlarmPulseMs * kToneSampleRate / 1000);
    const auto fade = static_cast<std::size_t>(kAlarmRampMs * kToneSampleRate / 1000);
    std::vector<double> pulse(count);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (int k = 1; k <= kHarmonics; ++k) {
            sum += std::sin(2.0 * std::numbers::pi * k * kAlarmToneHz * i / kToneSampleRate) / k;
        }
        pulse[i] = FadeEnvelope(i, count, fade) * sum;
    }
    return pulse;
}

std::vector<std::int16_t> MakeBurst() {
    const std::vector<double> pulse = MakePulse();
    double loudest = 0.0;
    for (const double value : pulse) {
        loudest = std::max(loudest, std::abs(value));
    }
    const auto spacing = static_cast<std::size_t>(kAlarmSpacingMs * kToneSampleRate / 1000);
    std::vector<std::int16_t> burst;
    for (int n = 0; n < kAlarmPulses; ++n) {
        if (n > 0) {
            burst.insert(burst.end(), spacing, 0);
        }
        for (const double value : pulse) {
            burst.push_back(static_cast<std::int16_t>(std::lround(kPeak * value / loudest)));
        }
    }
    return burst;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    if (!WriteWave(argv[1], MakeBurst())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
