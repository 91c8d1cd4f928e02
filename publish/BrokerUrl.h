#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace publish {

// Where to publish: mqtt://[user@]host[:port][/prefix], or mqtts:// for TLS.
struct BrokerUrl {
    bool tls = false;
    std::string user; // empty: no login
    std::string host;
    int port = 0;                       // 1883, or 8883 with TLS, unless given
    std::string prefix = "orteva-dazi"; // the first topic levels
    bool operator==(const BrokerUrl&) const = default;
};

// Nothing, with the reason, when `text` is not such a URL.
std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string& reason);

// "localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view host);

// The first line of the file; nothing, with the reason, when it cannot be read or is empty.
std::optional<std::string> ReadPasswordFile(const std::filesystem::path& path, std::string& reason);

// A reason when a password would cross the network in clear text, else empty.
std::string ClearTextRefusal(const BrokerUrl& url, bool withPassword);

// A reason when `name` cannot be one topic level (empty, or holding '/', '+' or '#'), else empty.
std::string TopicLevelRefusal(std::string_view what, std::string_view name);

} // namespace publish
