#pragma once

#include "tools/sim/SimModule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

inline constexpr unsigned kMaxFrameRate = 192; // what 38400 baud carries at 20 bytes a frame

struct SimOptions {
    std::string device; // empty: a new pseudo-terminal
    std::string link;   // symbolic link to create to the port, if any
    bool flood = false;
    bool startOnCommand = false;
    std::optional<std::uint64_t> frames;
    bool help = false;
    bool version = false;
    std::string replay; // capture file to play back instead of simulating
    double speed = 1.0;
    bool loop = false;
    ModuleSetup module;
};

extern const char* const kSimUsageLine;
extern const char* const kSimUsage;

// Parses the arguments after the program name; on failure returns nothing and says why in error.
std::optional<SimOptions> ParseSimOptions(std::span<const std::string_view> arguments,
                                          std::string& error);

} // namespace sim
