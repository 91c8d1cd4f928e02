#pragma once

#include "board/BoardSubscriber.h"
#include "settings/BoardGroup.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace board {

// The command line; what it leaves empty comes from the [board] group.
struct BoardCommandLine {
    std::string broker;
    std::string prefix;
    std::string passwordFile;
    std::string caFile;
    bool help = false;
    bool version = false;
};

extern const char* const kBoardUsageLine;
extern const char* const kBoardUsage;
// Where the board reads when neither the command line nor the settings name a broker.
inline constexpr const char* kDefaultBroker = "mqtt://localhost";

// Parses the arguments after the program name; on failure returns nothing and says why.
std::optional<BoardCommandLine> ParseBoardArguments(std::span<const std::string_view> arguments,
                                                    std::string& reason);

// The subscription the command line and the settings ask for (the command line wins); nothing,
// with the reason, when the URL, the prefix or the password file cannot be used.
std::optional<BoardSubscriber::Options> SubscriptionOptions(const BoardCommandLine& commandLine,
                                                            const BoardSettings& settings,
                                                            std::string& reason);

} // namespace board
