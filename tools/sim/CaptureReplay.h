#pragma once

#include "record/CaptureFormat.h"

#include <chrono>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace sim {

// Plays a capture back: its reads in order, each with the time at which it is due since the
// start of play (the recorded time since the first read, divided by the speed), lap after lap
// when looping. The capture's time before its first read is the opener's, not the module's, so
// play starts with the first read at once.
class CaptureReplay {
public:
    // Reads the file once (a pipe can be read only once) and checks it whole, so a file that is
    // not a capture, or one that breaks the format, is refused before anything is played. A
    // capture cut short is played up to its last whole read; `warning` then says so.
    static std::unique_ptr<CaptureReplay> Open(const std::string& path, double speed, bool loop,
                                               std::string& error, std::string& warning);

    struct Due {
        std::chrono::nanoseconds at;
        std::vector<std::uint8_t> bytes;
    };
    // The next read; nothing when the capture has ended (never when looping).
    std::optional<Due> Next();

private:
    // The file's bytes as a stream, read as often as the capture is played.
    class Bytes final : public std::streambuf {
    public:
        explicit Bytes(std::vector<char> bytes);
        void Rewind();

    private:
        std::vector<char> m_bytes;
    };

    CaptureReplay(std::vector<char> bytes, double speed, bool loop);
    void Rewind();

    Bytes m_bytes;
    std::istream m_in{&m_bytes};
    double m_speed;
    bool m_loop;
    std::uint64_t m_reads = 0; // whole reads in the file
    std::chrono::microseconds m_firstTime{};
    std::unique_ptr<capture::Reader> m_reader;
    std::uint64_t m_played = 0; // reads played in this lap
    std::chrono::microseconds m_lapStart{};
    std::chrono::microseconds m_lastTime{};
};

} // namespace sim
