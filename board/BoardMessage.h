#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

// What the publishers put under <prefix>/<station>/<module>/, as the board reads it.
namespace board {

using WallTime = std::chrono::system_clock::time_point;

struct ModuleKey {
    QString station;
    QString module;
    bool operator==(const ModuleKey&) const = default;
    bool operator<(const ModuleKey& other) const {
        return station != other.station ? station < other.station : module < other.module;
    }
    QString Name() const { return station + u'/' + module; }
};

enum class ModuleState { Online, LinkLost, Offline };

struct StatusMessage {
    ModuleState state = ModuleState::Online;
    WallTime since;
    QString program;
    QString device;
};

struct NumericsMessage {
    WallTime time;
    std::optional<double> spo2;
    std::optional<double> pulse;
    std::optional<double> pi;
    std::optional<int> status;
    bool linkLost = false;
};

struct PlethMessage {
    WallTime time; // of the first sample
    double rate = 0.0;
    std::uint64_t sequence = 0;
    std::vector<int> samples;
};

struct EventMessage {
    WallTime time;
    double seconds = 0.0; // since the module's port was opened
    QString kind;
    std::optional<double> value;
    QString text;
};

struct BoardMessage {
    ModuleKey module;
    std::variant<StatusMessage, NumericsMessage, PlethMessage, EventMessage> body;
    bool retained = false;
};

// Payloads larger than this are refused unread: a second of pleth is a few kilobytes.
inline constexpr std::size_t kLargestPayload = 64 * 1024;

enum class Parsed { Message, NotOurs, Malformed };

struct ParseResult {
    Parsed outcome = Parsed::NotOurs;
    std::optional<BoardMessage> message;
};

// Reads one message. A topic that is not <prefix>/<station>/<module>/<leaf> with a leaf the board
// knows is not ours; a payload on such a topic that is not the JSON the publishers send (or is
// too large) is malformed.
ParseResult ParseMessage(std::string_view prefix, std::string_view topic, std::string_view payload,
                         bool retained = false);

// "2026-12-16T07:13:02.120Z"; nothing when the text is not such a time.
std::optional<WallTime> ParseIsoUtc(const QString& text);

} // namespace board
