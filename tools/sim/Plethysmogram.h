#pragma once

namespace sim {

struct WaveSample {
    unsigned wave = 0; // 0..5000, the monitor's full trace height
    unsigned bar = 0;  // 0..10
    bool beat = false; // this sample is a systolic peak
};

// A pulse wave sampled once per frame: a steep systolic rise, a dicrotic notch and a slower
// diastolic fall, repeating at the pulse rate.
class Plethysmogram {
public:
    explicit Plethysmogram(unsigned frameRate) : m_frameRate(frameRate) {}

    // amplitude 0..1 scales the pulsatile part; 0 gives the flat baseline.
    WaveSample Next(unsigned pulseRate, double amplitude);

private:
    unsigned m_frameRate;
    double m_phase = 0.0; // 0..1 within one beat
};

} // namespace sim
