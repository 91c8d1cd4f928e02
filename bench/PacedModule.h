#pragma once

// The module's frames written at its pace by a thread of its own: when each frame's last byte
// went out, and the status byte each frame carried.
//
//   sim::ModuleSetup setup;
//   setup.frameRate = 192;
//   PacedModule module(line, 192 * 10, setup);
//   module.Join();
//   ... module.Written()[index], module.Beat(index) ...

#include "Pty.h"
#include "tools/sim/SimModule.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

class PacedModule {
public:
    using Clock = std::chrono::steady_clock;

    PacedModule(Pty& line, std::uint64_t frames, sim::ModuleSetup setup)
        : m_written(frames), m_status(frames) {
        m_thread = std::thread([this, &line, setup] {
            sim::SimModule simulated(setup);
            std::vector<std::uint8_t> bytes;
            const auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / setup.frameRate));
            auto next = Clock::now();
            for (std::uint64_t index = 0; index < m_written.size(); ++index) {
                bytes.clear();
                simulated.Tick(bytes);
                m_status[index] = bytes.size() == sim::kFrameSize ? bytes[kStatusByte] : 0;
                line.Write(bytes.data(), bytes.size());
                m_written[index] = Clock::now();
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~PacedModule() { Join(); }
    PacedModule(const PacedModule&) = delete;
    PacedModule& operator=(const PacedModule&) = delete;

    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    const std::vector<Clock::time_point>& Written() const { return m_written; }
    bool Beat(std::uint64_t index) const { return (m_status[index] & sim::status::kBeat) != 0; }
    bool FingerIn(std::uint64_t index) const {
        return (m_status[index] & sim::status::kFingerPresent) != 0;
    }

private:
    static constexpr std::size_t kStatusByte = 8; // after STX, the type, 4 wave and 2 bar digits
    std::vector<Clock::time_point> m_written;
    std::vector<std::uint8_t> m_status;
    std::thread m_thread;
};
