/*
 * Loads a whole sound file into memory and walks its chunks until it reaches the samples.
 * Multi-byte numbers are put together byte by byte as little-endian, so the result does not depend
 * on the machine's byte order. A usable format chunk has to come before the data chunk; chunks
 * with other names are stepped over, and running out of chunks gives no sound.
 */
#include "WaveFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr qsizetype kRiffHeaderSize = 12;
constexpr qsizetype kChunkHeaderSize = 8;
constexpr qsizetype kFormatChunkSize = 16;

std::uint32_t Read32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // The top byte is widened before its shift: as a plain int, a value of 0x80 or more would run
    // into the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t Read16(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
} // namespace

std::optional<WaveSound> ReadWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The size test comes first, so the comparison at offset 8 stays inside the bytes read.
    if (bytes.size() < kRiffHeaderSize || !bytes.startsWith("RIFF") ||
        std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }

    WaveSound sound;
    bool haveFormat = false;
    qsizetype offset = kRiffHeaderSize;
    while (offset + kChunkHeaderSize <= bytes.size()) {
        const char* chunk = bytes.constData() + offset;
        const qsizetype size = Read32(chunk + 4);
        const qsizetype available = bytes.size() - offset - kChunkHeaderSize;
        const char* body = chunk + kChunkHeaderSize;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The two size tests run before the reads, which keeps bytes 14 and 15 of the body
            // within the file.
            if (size < kFormatChunkSize || size > available || Read16(body) != kFormatPcm ||
                Read16(body + 14) != kBitsPerSample) {
                return std::nullopt;
            }
            sound.channels = Read16(body + 2);
            sound.sampleRate = Read32(body + 4);
            haveFormat = sound.channels > 0 && sound.sampleRate > 0;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return std::nullopt;
            }
            // A data chunk cut short by the file's end still plays what it holds.
            const qsizetype count = std::min(size, available) / 2;
            // Halving the byte count drops an odd last byte: 7 bytes give 3 samples.
            sound.samples.resize(static_cast<std::size_t>(count));
            for (qsizetype i = 0; i < count; ++i) {
                sound.samples[static_cast<std::size_t>(i)] =
                    static_cast<std::int16_t>(Read16(body + 2 * i));
            }
            return sound;
        }
        // Chunks start at even offsets, so an odd size has a pad byte after it: size 5 advances 8
        // + 5 + 1 = 14.
        offset += kChunkHeaderSize + size + (size & 1);
    }
    return std::nullopt;
}
