#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A sound of 16-bit PCM samples, channels interleaved, whole frames only.
struct WaveSound {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// The largest sound file read. Anyone may replace the file beside the program, and it is read
// at every beat; a beep needs far less.
constexpr qsizetype kMaxWaveFileSize = 1024 * 1024;

// Parses a RIFF/WAVE file of 16-bit PCM held in memory; nothing when it is of another kind.
std::optional<WaveSound> ParseWave(QByteArrayView bytes);

// Reads a sound file; nothing when it is missing, larger than kMaxWaveFileSize or of another
// kind.
std::optional<WaveSound> ReadWaveFile(const QString& path);
