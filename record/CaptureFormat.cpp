/*
 * Writes and reads the capture format: Header and AppendRead produce its bytes in a vector, and
 * Reader takes them back from a stream. ReadHeader has to come first, then Next is called until it
 * returns something other than Read. Both go through Take, whose running offset tells a clean end
 * from a cut and places the error messages.
 */
#include "record/CaptureFormat.h"

#include <algorithm>

namespace capture {

namespace {
template <typename Number> void PutLittleEndian(std::vector<std::uint8_t>& out, Number value) {
    for (std::size_t index = 0; index < sizeof(Number); ++index) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

template <typename Number> Number GetLittleEndian(const std::uint8_t* bytes) {
    Number value = 0;
    for (std::size_t index = 0; index < sizeof(Number); ++index) {
        // Widened before the shift, as a byte promoted to int could not be shifted by 32 or more
        // for a 64-bit number; bytes 34 12 (hex) give 0x1234.
        value |= static_cast<Number>(static_cast<Number>(bytes[index]) << (8 * index));
    }
    return value;
}
} // namespace

std::vector<std::uint8_t> Header() {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    PutLittleEndian(out, kVersion);
    return out;
}

void AppendRead(std::vector<std::uint8_t>& out, std::chrono::microseconds time,
                std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A read of 70000 bytes becomes records of 65535 and 4465 with the same time, which Next
        // accepts because equal times are not backwards. An empty read writes nothing, in keeping
        // with Next, which rejects a count of 0.
        const std::size_t count = std::min(bytes.size(), kMaxReadBytes);
        PutLittleEndian(out, static_cast<std::uint64_t>(time.count()));
        PutLittleEndian(out, static_cast<std::uint16_t>(count));
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        bytes = bytes.subspan(count);
    }
}

bool Reader::Take(void* data, std::size_t count) {
    m_in.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
    m_offset += static_cast<std::uint64_t>(m_in.gcount());
    return static_cast<std::size_t>(m_in.gcount()) == count;
}

bool Reader::ReadHeader(std::string& error) {
    std::array<std::uint8_t, kHeaderSize> header{};
    if (!Take(header.data(), header.size()) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin())) {
        error = "not a capture file (no capture header)";
        return false;
    }
    const auto version = GetLittleEndian<std::uint32_t>(header.data() + kMagic.size());
    if (version != kVersion) {
        error = "capture format version " + std::to_string(version) + " is not supported";
        return false;
    }
    return true;
}

Reader::Result Reader::Next(Read& read, std::string& error) {
    std::array<std::uint8_t, kReadHeaderSize> header{};
    const std::uint64_t start = m_offset;
    if (!Take(header.data(), header.size())) {
        // No byte at all means the last record was whole; 1 to 9 bytes mean a cut inside a
        // record's header.
        return m_offset == start ? Result::End : Result::Truncated;
    }
    const auto micros = GetLittleEndian<std::uint64_t>(header.data());
    const auto count = GetLittleEndian<std::uint16_t>(header.data() + sizeof(std::uint64_t));
    const std::string where = "malformed read at byte " + std::to_string(start);
    // Checked while still unsigned: a value past the signed range would turn negative in the cast
    // below.
    if (micros > kLatestTimeMicros) {
        error = where + ": its time, " + std::to_string(micros) + " us, is past any recording";
        return Result::Malformed;
    }
    const std::chrono::microseconds time(static_cast<std::int64_t>(micros));
    if (time < m_lastTime || count == 0) {
        error = where + (count == 0 ? ": no bytes" : ": time goes backwards");
        return Result::Malformed;
    }
    read.time = time;
    read.bytes.resize(count);
    // `read` is already overwritten here, so its contents count only when the result is Read.
    if (!Take(read.bytes.data(), count)) {
        return Result::Truncated;
    }
    m_lastTime = time;
    return Result::Read;
}

} // namespace capture
