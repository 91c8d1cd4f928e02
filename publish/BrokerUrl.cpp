/*
 * Takes a broker URL apart and checks the settings that go with it: password file, clear-text
 * login and topic names. Parsing works from the outside in, cutting off the scheme, then the topic
 * prefix, then the user, and splitting what remains into host and port. Each refusal is a sentence
 * for the user, handed back through `reason` or as the returned text, where an empty string means
 * no objection. Whether the host is loopback matters only for the clear-text rule.
 */
#include "publish/BrokerUrl.h"

#include "base/ErrorText.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <fstream>

namespace publish {

namespace {
constexpr int kMqttPort = 1883;
constexpr int kMqttsPort = 8883;
constexpr int kLastPort = 65535;
} // namespace

std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string& reason) {
    BrokerUrl url;
    constexpr std::string_view kPlain = "mqtt://";
    constexpr std::string_view kTls = "mqtts://";
    if (text.starts_with(kPlain)) {
        text.remove_prefix(kPlain.size());
    } else if (text.starts_with(kTls)) {
        url.tls = true;
        text.remove_prefix(kTls.size());
    } else {
        reason = "the broker URL must start with mqtt:// or mqtts://";
        return std::nullopt;
    }
    // The scheme's default port stands unless an explicit one replaces it further down.
    url.port = url.tls ? kMqttsPort : kMqttPort;
    // Without a slash, find gives npos and the authority is the whole text. For
    // "ann@box:1884/ward" the authority is "ann@box:1884" and the prefix "ward".
    std::string_view authority = text.substr(0, text.find('/'));
    // The authority is shorter only when a slash was found; otherwise the default prefix stays. A
    // bare slash at the end counts as an empty prefix and is refused.
    if (authority.size() < text.size()) {
        const std::string_view prefix = text.substr(authority.size() + 1);
        if (prefix.empty() || prefix.back() == '/' || prefix.find("//") != std::string_view::npos ||
            prefix.find_first_of("+#") != std::string_view::npos) {
            reason = "the topic prefix of the broker URL is empty or holds '+', '#' or '//'";
            return std::nullopt;
        }
        url.prefix = prefix;
    }
    // The last '@' divides user from host, so a user name may itself contain one.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        url.user = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        if (url.user.empty() || url.user.find(':') != std::string::npos) {
            reason = "the broker URL names no user, or a password: give it with a password file";
            return std::nullopt;
        }
    }
    // Kept apart from an empty text: no colon means the default port, while "box:" gives an empty
    // port, which is refused below.
    std::optional<std::string_view> port;
    // An IPv6 address contains colons, so it needs brackets to set it off from the port.
    // "[::1]:1884" gives host "::1", stored without brackets, and port "1884".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            reason = "the broker URL's host has no closing ']'";
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            reason = "the broker URL has text after its host";
            return std::nullopt;
        }
        if (!rest.empty()) {
            port = rest.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (url.host.empty()) {
        reason = "the broker URL names no host";
        return std::nullopt;
    }
    if (port) {
        int value = 0;
        const char* const last = port->data() + port->size();
        // from_chars stops at the first character that does not fit, so `end` must reach the end
        // of the text: "1883x" is refused. A number too large for an int sets the error instead.
        const auto [end, error] = std::from_chars(port->data(), last, value);
        if (port->empty() || error != std::errc() || end != last || value < 1 ||
            value > kLastPort) {
            reason = "the broker URL's port is not a number from 1 to 65535";
            return std::nullopt;
        }
        url.port = value;
    }
    return url;
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    in_addr address{};
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(host);
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::optional<std::string> ReadPasswordFile(const std::filesystem::path& path,
                                            std::string& reason) {
    std::ifstream file(path);
    if (!file) {
        reason = "cannot read the password file " + path.string() + ": " + ErrorText(errno);
        return std::nullopt;
    }
    std::string password;
    std::getline(file, password);
    // getline removes only the line feed, so a file with CR LF line ends would otherwise leave a
    // carriage return in the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        reason = "the password file " + path.string() + " holds no password on its first line";
        return std::nullopt;
    }
    return password;
}

std::string ClearTextRefusal(const BrokerUrl& url, bool withPassword) {
    // A loopback host is exempt, as the password then does not leave the machine.
    if (withPassword && !url.tls && !IsLoopbackHost(url.host)) {
        return "a password is sent in clear text with mqtt:// to " + url.host + ": use mqtts://";
    }
    return {};
}

std::string TopicLevelRefusal(std::string_view what, std::string_view name) {
    // In MQTT '/' separates levels and '+' and '#' are wildcards, so a name with one of them could
    // not stand as a single level.
    if (name.empty() || name.find_first_of("/+#") != std::string_view::npos) {
        return std::string(what) + " \"" + std::string(name) +
               "\" cannot be a topic level: it is empty or holds '/', '+' or '#'";
    }
    return {};
}

} // namespace publish
