#pragma once

#include "protocol/DeviceCommand.h"
#include "publish/PublishRequest.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

struct RecOptions {
    std::string device; // a port name (COM1...) or a device path
    std::string out;    // empty: a folder named after the start time in the current directory
    bool csvToStdout = false;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<unsigned> averaging; // depth: 2, 4, 8 or 16
    std::optional<bool> manualGain;
    bool reconnect = false;
    // How long the module may take to send its first frame before the link counts as silent.
    std::chrono::milliseconds waitFirst{5000};
    publish::PublishRequest publish;
    std::string repair; // a killed recording's folder to finish, instead of recording
    bool help = false;
    bool version = false;
};

extern const char* const kRecUsageLine;
extern const char* const kRecUsage;

// Parses the arguments after the program name; on failure returns nothing and says why.
std::optional<RecOptions> ParseRecOptions(std::span<const std::string_view> arguments,
                                          std::string& error);

// What to publish, when --publish asks for it: nothing and an empty reason when it does not, and
// nothing with the reason when the URL, the password file or a name cannot be used.
std::optional<publish::Publisher::Options> PublishOptions(const RecOptions& options,
                                                          std::string& reason);

// The commands the options ask for, in the order they are sent.
std::vector<protocol::DeviceCommand> StartCommands(const RecOptions& options);

} // namespace rec
