/*
 * Writes a canonical WAVE file, a 44-byte header followed by the samples, and computes the fade
 * that tone generators multiply into their samples. All numbers go through two helpers that fix
 * the byte order.
 */
#include "res/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace {
void Put16(std::ofstream& out, std::uint16_t value) {
    // Low byte first, as RIFF wants, whatever the host's own order: 0x1234 is written as 34 12.
    const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, sizeof bytes);
}

void Put32(std::ofstream& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}
} // namespace

bool WriteWave(const char* path, const std::vector<std::int16_t>& samples) {
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    // The bytes after this field: 4 for WAVE, 8 + 16 for the format chunk and 8 for the data
    // chunk's header make 36.
    Put32(out, 36 + dataSize);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kToneSampleRate);
    Put32(out, kToneSampleRate * sizeof(std::int16_t));
    Put16(out, sizeof(std::int16_t));
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataSize);
    for (const std::int16_t sample : samples) {
        Put16(out, static_cast<std::uint16_t>(sample));
    }
    // Closing flushes the buffer, so a late write error, such as a full disk, still shows in the
    // result.
    out.close();
    return static_cast<bool>(out);
}

double FadeEnvelope(std::size_t index, std::size_t count, std::size_t fade) {
    // Distance to the nearer end. The index must be below count, or the unsigned subtraction
    // wraps.
    const std::size_t edge = std::min(index, count - 1 - index);
    // With a fade of 0 the first branch is always taken, so there is no division by zero.
    return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
}
