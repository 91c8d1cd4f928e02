#pragma once

#include "tools/sim/Plethysmogram.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/SimCommand.h"
#include "tools/sim/SimFrame.h"

#include <cstdint>
#include <vector>

namespace sim {

struct ModuleSetup {
    unsigned frameRate = 100; // frames a second
    unsigned pulseRate = 72;
    unsigned spo2 = 98;
    Script script{{Condition::Normal, 1.0}};
    double courseSpeed = 1.0; // the desat, brady and tachy courses run this many times as fast
};

// The simulated module without any I/O: each tick is one frame period and yields the bytes the
// module sends in it; commands change what later frames report.
class SimModule {
public:
    explicit SimModule(ModuleSetup setup);

    // Appends this period's bytes: normally one frame, nothing while silent, and junk around the
    // frame in the garbage condition. Returns whether a whole frame was produced.
    bool Tick(std::vector<std::uint8_t>& out);

    void Apply(Command command);

private:
    FrameType TypeForTick() const;
    Frame BuildFrame(Condition condition);
    void AddGarbage(const Frame& frame, std::vector<std::uint8_t>& out);
    std::uint32_t Random();

    ModuleSetup m_setup;
    Plethysmogram m_pleth;
    std::uint64_t m_tick = 0;
    unsigned m_averageCode = 1;
    bool m_manualGain = false;
    std::uint32_t m_random = 0x2545F491u;
    double m_drift = 0.0;                  // slow baseline wander while moving
    std::vector<std::uint8_t> m_splitRest; // second half of a frame split across two periods
};

} // namespace sim
