#pragma once

#include "record/CaptureFormat.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace sim {

// Plays a capture file back: its reads in order, each with the time at which it is due since
// the start of play (the recorded time divided by the speed), lap after lap when looping.
class CaptureReplay {
public:
    // Checks the whole file first, so a file that is not a capture, or one that breaks the
    // format, is refused before anything is played. A capture cut short is played up to its
    // last whole read; `warning` then says so.
    static std::unique_ptr<CaptureReplay> Open(const std::string& path, double speed, bool loop,
                                               std::string& error, std::string& warning);

    struct Due {
        std::chrono::nanoseconds at;
        std::vector<std::uint8_t> bytes;
    };
    // The next read; nothing when the capture has ended (never when looping).
    std::optional<Due> Next();

private:
    CaptureReplay(std::string path, double speed, bool loop, std::uint64_t reads)
        : m_path(std::move(path)), m_speed(speed), m_loop(loop), m_reads(reads) {}
    bool Rewind();

    std::string m_path;
    double m_speed;
    bool m_loop;
    std::uint64_t m_reads; // whole reads in the file
    std::ifstream m_in;
    std::unique_ptr<capture::Reader> m_reader;
    std::uint64_t m_played = 0; // reads played in this lap
    std::chrono::microseconds m_lapStart{};
    std::chrono::microseconds m_lastTime{};
};

} // namespace sim
