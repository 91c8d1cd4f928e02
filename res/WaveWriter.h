#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kToneSampleRate = 44100;

// Writes mono 16-bit PCM samples at kToneSampleRate as a RIFF/WAVE file; false on failure.
bool WriteWave(const char* path, const std::vector<std::int16_t>& samples);

// 0 at both ends, rising to 1 over `fade` samples on a raised cosine, so a tone has no click.
double FadeEnvelope(std::size_t index, std::size_t count, std::size_t fade);
