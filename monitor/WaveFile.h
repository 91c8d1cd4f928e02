#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A sound of 16-bit PCM samples, channels interleaved.
struct WaveSound {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// Reads a RIFF/WAVE file of 16-bit PCM; nothing when the file is missing or of another kind.
std::optional<WaveSound> ReadWaveFile(const QString& path);
