#include "tools/sim/Plethysmogram.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {
constexpr double kSystolicPeak = 0.18; // phase of the systolic peak within a beat
constexpr double kBaseline = 300.0;
constexpr double kSwing = 4500.0;
constexpr unsigned kLowestRate = 20; // slower rates still draw a wave, just a slow one

double Bump(double phase, double centre, double width) {
    const double x = (phase - centre) / width;
    return std::exp(-x * x);
}

// Steep rise, slower fall, then the smaller diastolic wave after the dicrotic notch.
double Shape(double phase) {
    const double systolic =
        phase < kSystolicPeak ? Bump(phase, kSystolicPeak, 0.08) : Bump(phase, kSystolicPeak, 0.16);
    return systolic + 0.30 * Bump(phase, 0.50, 0.10) - 0.08 * Bump(phase, 0.38, 0.04);
}
} // namespace

WaveSample Plethysmogram::Next(unsigned pulseRate, double amplitude) {
    const double step = std::max(pulseRate, kLowestRate) / 60.0 / m_frameRate;
    m_phase += step;
    m_phase -= std::floor(m_phase);
    // The beat goes on the one sample of each beat that lies nearest the peak.
    double fromPeak = m_phase - kSystolicPeak;
    if (fromPeak >= 0.5) {
        fromPeak -= 1.0;
    } else if (fromPeak < -0.5) {
        fromPeak += 1.0;
    }
    const bool atPeak = -step / 2 <= fromPeak && fromPeak < step / 2;

    amplitude = std::clamp(amplitude, 0.0, 1.0);
    const double level = std::clamp(Shape(m_phase), 0.0, 1.0) * amplitude;
    WaveSample sample;
    sample.wave = static_cast<unsigned>(std::lround(kBaseline + kSwing * level));
    sample.bar = static_cast<unsigned>(std::lround(10.0 * level));
    sample.beat = amplitude > 0.0 && atPeak;
    return sample;
}

} // namespace sim
