#include "sound/WaveFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr qsizetype kBytesPerSample = 2;
constexpr qsizetype kRiffHeaderSize = 12;
constexpr qsizetype kChunkHeaderSize = 8;
constexpr std::uint32_t kFormatChunkSize = 16;

std::uint32_t Read32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t Read16(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
} // namespace

std::optional<WaveSound> ParseWave(QByteArrayView bytes) {
    if (bytes.size() < kRiffHeaderSize || !bytes.startsWith("RIFF") ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }

    WaveSound sound;
    bool haveFormat = false;
    qsizetype offset = kRiffHeaderSize;
    while (bytes.size() - offset >= kChunkHeaderSize) {
        const char* chunk = bytes.data() + offset;
        const char* body = chunk + kChunkHeaderSize;
        // A declared size can be anything up to 4 GiB: it is only ever compared with what the
        // file holds, in 64 bits, so it cannot wrap whatever the width of qsizetype.
        const std::uint64_t size = Read32(chunk + 4);
        const auto available = static_cast<std::uint64_t>(bytes.size() - offset - kChunkHeaderSize);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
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
            // A data chunk cut short by the file's end still plays the whole frames it holds.
            const auto held = static_cast<qsizetype>(std::min(size, available));
            const qsizetype channels = sound.channels;
            const qsizetype count = held / (kBytesPerSample * channels) * channels;
            sound.samples.resize(static_cast<std::size_t>(count));
            for (qsizetype i = 0; i < count; ++i) {
                sound.samples[static_cast<std::size_t>(i)] =
                    static_cast<std::int16_t>(Read16(body + kBytesPerSample * i));
            }
            return sound;
        }
        if (size >= available) {
            break; // the chunk runs to the file's end: no chunk follows it
        }
        offset += kChunkHeaderSize + static_cast<qsizetype>(size + (size & 1));
    }
    return std::nullopt;
}

std::optional<WaveSound> ReadWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file that is too large from one that just fits.
    const QByteArray bytes = file.read(kMaxWaveFileSize + 1);
    if (bytes.size() > kMaxWaveFileSize) {
        return std::nullopt;
    }
    return ParseWave(bytes);
}
