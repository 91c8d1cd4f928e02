#pragma once

// RIFF/WAVE files assembled chunk by chunk, well-formed or broken on purpose.
#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace wave_bytes {
inline QByteArray Le16(std::uint16_t value) {
    const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    return QByteArray(bytes, sizeof bytes);
}

inline QByteArray Le32(std::uint32_t value) {
    return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           Le16(static_cast<std::uint16_t>(value >> 16));
}

// A chunk whose header declares `declaredSize`, followed by `body` as given (no padding added).
inline QByteArray RawChunk(const char* id, std::uint32_t declaredSize, const QByteArray& body) {
    return QByteArray(id, 4) + Le32(declaredSize) + body;
}

// A well-formed chunk: its true size, and the pad byte after an odd body.
inline QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray chunk = RawChunk(id, static_cast<std::uint32_t>(body.size()), body);
    if (body.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

inline QByteArray FormatChunk(std::uint16_t channels, std::uint32_t sampleRate,
                              std::uint16_t format = 1, std::uint16_t bitsPerSample = 16) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    return Chunk("fmt ", Le16(format) + Le16(channels) + Le32(sampleRate) +
                             Le32(sampleRate * blockAlign) + Le16(blockAlign) +
                             Le16(bitsPerSample));
}

inline QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// `count` samples of a sine at `amplitude`, as 16-bit little-endian PCM.
inline QByteArray Tone(std::size_t count, double frequencyHz, std::uint32_t sampleRate,
                       double amplitude) {
    QByteArray samples;
    samples.reserve(static_cast<qsizetype>(2 * count));
    for (std::size_t i = 0; i < count; ++i) {
        const double phase =
            2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / sampleRate;
        samples += Le16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)))));
    }
    return samples;
}
} // namespace wave_bytes
