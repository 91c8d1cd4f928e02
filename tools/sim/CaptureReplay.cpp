/*
 * Holds a whole capture in memory and hands out its reads with their due times. Open walks the
 * capture once to check it, count its whole reads and note the first read's time, then rewinds.
 * Next relies on that count and does not look at the reader's results again. Each lap reparses the
 * same bytes through a new reader, while the lap start carries over so that due times keep
 * growing.
 */
#include "tools/sim/CaptureReplay.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sim {

namespace {
// A lap whose reads all share one time still takes this long, so a loop never spins.
constexpr std::chrono::microseconds kShortestLap = std::chrono::milliseconds(1);
} // namespace

CaptureReplay::Bytes::Bytes(std::vector<char> bytes) : m_bytes(std::move(bytes)) {
    Rewind();
}

void CaptureReplay::Bytes::Rewind() {
    // The get area covers the whole buffer and underflow is not overridden, so reading past the
    // last byte reports end of file.
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
}

CaptureReplay::CaptureReplay(std::vector<char> bytes, double speed, bool loop)
    : m_bytes(std::move(bytes)), m_speed(speed), m_loop(loop) {}

std::unique_ptr<CaptureReplay> CaptureReplay::Open(const std::string& path, double speed, bool loop,
                                                   std::string& error, std::string& warning) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // A file read to its end has the end-of-file flag set; one that could not be opened has failed
    // without it.
    if (!file && !file.eof()) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::unique_ptr<CaptureReplay> replay(new CaptureReplay(std::move(bytes), speed, loop));
    capture::Reader reader(replay->m_in);
    if (!reader.ReadHeader(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    std::uint64_t& reads = replay->m_reads;
    capture::Read read;
    for (;;) {
        switch (reader.Next(read, error)) {
        case capture::Reader::Result::Read:
            replay->m_firstTime = reads == 0 ? read.time : replay->m_firstTime;
            ++reads;
            // Goes on with the outer loop, whereas the breaks below only leave the switch and
            // reach the break that ends the loop.
            continue;
        case capture::Reader::Result::Malformed:
            error = path + ": " + error;
            return nullptr;
        case capture::Reader::Result::Truncated:
            warning = path + " ends inside a read; playing the " + std::to_string(reads) +
                      " whole reads before it";
            break;
        case capture::Reader::Result::End:
            break;
        }
        break;
    }
    // Next needs at least one read: with none, a looping replay would rewind and then find nothing
    // to play.
    if (reads == 0) {
        error = path + ": the capture holds no read";
        return nullptr;
    }
    replay->Rewind();
    return replay;
}

void CaptureReplay::Rewind() {
    m_bytes.Rewind();
    // The previous pass may have left the stream at end of file, and reading would fail until that
    // is cleared.
    m_in.clear();
    m_reader = std::make_unique<capture::Reader>(m_in);
    m_played = 0;
    std::string error;
    m_reader->ReadHeader(error); // checked when the file was opened
}

std::optional<CaptureReplay::Due> CaptureReplay::Next() {
    if (m_played == m_reads) {
        if (!m_loop) {
            return std::nullopt;
        }
        // With reads at 100 and 350 ms, the next lap starts 250 ms later, so its first read is due
        // together with the last one of this lap.
        m_lapStart += std::max(m_lastTime - m_firstTime, kShortestLap);
        Rewind();
    }
    capture::Read read;
    std::string error;
    m_reader->Next(read, error); // every one of the first m_reads reads is whole
    ++m_played;
    m_lastTime = read.time;
    // The lap start is kept in recorded time and scaled only here: at speed 2, a read at 350 ms
    // after a first one at 100 ms is due at 125 ms.
    const std::chrono::duration<double, std::micro> at =
        (m_lapStart + read.time - m_firstTime) / m_speed;
    return Due{std::chrono::duration_cast<std::chrono::nanoseconds>(at), std::move(read.bytes)};
}

} // namespace sim
