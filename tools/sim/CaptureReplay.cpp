#include "tools/sim/CaptureReplay.h"

#include <algorithm>

namespace sim {

namespace {
// A lap whose reads all share one time still takes this long, so a loop never spins.
constexpr std::chrono::microseconds kShortestLap = std::chrono::milliseconds(1);
} // namespace

std::unique_ptr<CaptureReplay> CaptureReplay::Open(const std::string& path, double speed, bool loop,
                                                   std::string& error, std::string& warning) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    capture::Reader reader(in);
    if (!reader.ReadHeader(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    std::uint64_t reads = 0;
    capture::Read read;
    for (;;) {
        switch (reader.Next(read, error)) {
        case capture::Reader::Result::Read:
            ++reads;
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
    if (reads == 0) {
        error = path + ": the capture holds no read";
        return nullptr;
    }
    std::unique_ptr<CaptureReplay> replay(new CaptureReplay(path, speed, loop, reads));
    if (!replay->Rewind()) {
        error = "cannot read " + path;
        return nullptr;
    }
    return replay;
}

bool CaptureReplay::Rewind() {
    m_in = std::ifstream(m_path, std::ios::binary);
    m_reader = std::make_unique<capture::Reader>(m_in);
    m_played = 0;
    std::string error;
    return m_in && m_reader->ReadHeader(error);
}

std::optional<CaptureReplay::Due> CaptureReplay::Next() {
    if (m_played == m_reads) {
        if (!m_loop) {
            return std::nullopt;
        }
        m_lapStart += std::max(m_lastTime, kShortestLap);
        if (!Rewind()) {
            return std::nullopt;
        }
    }
    capture::Read read;
    std::string error;
    if (m_reader->Next(read, error) != capture::Reader::Result::Read) {
        return std::nullopt; // the file changed since it was checked
    }
    ++m_played;
    m_lastTime = read.time;
    const std::chrono::duration<double, std::micro> at = (m_lapStart + read.time) / m_speed;
    return Due{std::chrono::duration_cast<std::chrono::nanoseconds>(at), std::move(read.bytes)};
}

} // namespace sim
