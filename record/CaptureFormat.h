#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

// capture.bin: every byte read from the port, read by read, with its arrival time.
//
//   header: the 8 bytes "ORTEVCAP", then the format version as a 32-bit little-endian number (1)
//   then per read: arrival time in microseconds since the connection opened (64-bit
//   little-endian, never decreasing), the byte count (16-bit little-endian, 1 or more), the bytes
//
// A capture cut short (a recorder that was killed) ends in a partial read; everything before
// it is whole.
namespace capture {

inline constexpr std::array<char, 8> kMagic{'O', 'R', 'T', 'E', 'V', 'C', 'A', 'P'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = kMagic.size() + sizeof(std::uint32_t);
inline constexpr std::size_t kReadHeaderSize = sizeof(std::uint64_t) + sizeof(std::uint16_t);
// The largest count one read record holds; longer reads are split.
inline constexpr std::size_t kMaxReadBytes = 0xFFFF;
// No recording lasts this long (about 285 years); a later time is not a capture's.
inline constexpr std::uint64_t kLatestTimeMicros = std::uint64_t{1} << 53;

struct Read {
    std::chrono::microseconds time{};
    std::vector<std::uint8_t> bytes;
};

// The header bytes.
std::vector<std::uint8_t> Header();
// Appends the records of one read (split when longer than kMaxReadBytes).
void AppendRead(std::vector<std::uint8_t>& out, std::chrono::microseconds time,
                std::span<const std::uint8_t> bytes);

// Reads a capture from a stream that may hold anything.
class Reader {
public:
    explicit Reader(std::istream& in) : m_in(in) {}

    // Checks the header; false, with the reason, when the stream is not a capture we read.
    bool ReadHeader(std::string& error);

    enum class Result {
        Read,      // `read` holds the next read
        End,       // the capture ended after a whole read
        Truncated, // the capture ends inside a read (the whole reads before it were returned)
        Malformed, // a read breaks the format; `error` says how
    };
    Result Next(Read& read, std::string& error);

private:
    bool Take(void* data, std::size_t count);

    std::istream& m_in;
    std::uint64_t m_offset = 0;
    std::chrono::microseconds m_lastTime{};
};

} // namespace capture
