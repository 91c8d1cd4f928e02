/*
 * Turns the board's command line and saved settings into one set of subscription options.
 * Arguments are first read as plain text into a BoardCommandLine; SubscriptionOptions then merges
 * that with the saved [board] values, parses the broker URL and refuses what cannot be used.
 * Errors travel as text in the caller's `reason` beside an empty optional, so the caller tests the
 * optional and prints the text.
 */
#include "tools/board/BoardOptions.h"

#include "args/ArgumentReader.h"

namespace board {

const char* const kBoardUsageLine =
    "usage: orteva-dazi-board [--broker URL] [--prefix TOPIC] [--password-file F] [--ca-file F]";

const char* const kBoardUsage =
    "Shows every module published to an MQTT broker: a tile a module, the events of all of\n"
    "them, and one module's last 10 minutes on a double-click. Reads only; publishes nothing.\n"
    "  --broker URL       mqtt://[user@]host[:port][/prefix], or mqtts:// for TLS\n"
    "                     (default: mqtt://localhost)\n"
    "  --prefix TOPIC     the topics' first levels (default: the URL's, else orteva-dazi)\n"
    "  --password-file F  the broker password, on the first line of F\n"
    "  --ca-file F        check the broker's certificate against F, not the system's\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "The [board] group of the settings file (broker, prefix, password_file, ca_file) gives\n"
    "what the command line does not. Exit status: 0 closed, 1 the MQTT client could not\n"
    "start, 2 bad arguments or settings.\n";

namespace {
// The reader keeps a reference to `kept`, so that string must outlive it. An empty value is
// reported as bad, which leaves an empty string free to mean "not given" in Either.
std::function<bool(std::string_view)> Text(std::string& kept) {
    return [&kept](std::string_view value) {
        kept = value;
        return !value.empty();
    };
}

std::string Either(const std::string& given, const QString& saved) {
    return given.empty() ? saved.toStdString() : given;
}

// An empty result means the prefix is usable. The empty test has to come first, because front()
// and back() on an empty view are undefined. For example, lab/icu passes, lab//icu is refused for
// the double slash and lab/+ for the MQTT wildcard.
std::string PrefixRefusal(std::string_view prefix) {
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos ||
        prefix.find_first_of("+#") != std::string_view::npos) {
        return "the topic prefix \"" + std::string(prefix) +
               "\" is empty, starts or ends with '/', or holds '+', '#' or '//'";
    }
    return {};
}
} // namespace

std::optional<BoardCommandLine> ParseBoardArguments(std::span<const std::string_view> arguments,
                                                    std::string& reason) {
    BoardCommandLine commandLine;
    // Only the form is checked here. The URL and the prefix are judged in SubscriptionOptions, so
    // --help still works beside a malformed --broker.
    if (!args::ReadArguments(arguments,
                             {{"--help", &commandLine.help},
                              {"-h", &commandLine.help},
                              {"--version", &commandLine.version}},
                             {{"--broker", Text(commandLine.broker)},
                              {"--prefix", Text(commandLine.prefix)},
                              {"--password-file", Text(commandLine.passwordFile)},
                              {"--ca-file", Text(commandLine.caFile)}},
                             reason)) {
        return std::nullopt;
    }
    return commandLine;
}

std::optional<BoardSubscriber::Options> SubscriptionOptions(const BoardCommandLine& commandLine,
                                                            const BoardSettings& settings,
                                                            std::string& reason) {
    reason.clear();
    std::string broker = Either(commandLine.broker, settings.broker);
    if (broker.empty()) {
        broker = kDefaultBroker;
    }
    BoardSubscriber::Options options;
    const auto url = publish::ParseBrokerUrl(broker, reason);
    if (!url) {
        return std::nullopt;
    }
    options.url = *url;
    if (const std::string prefix = Either(commandLine.prefix, settings.prefix); !prefix.empty()) {
        reason = PrefixRefusal(prefix);
        if (!reason.empty()) {
            return std::nullopt;
        }
        options.url.prefix = prefix;
    }
    if (const std::string file = Either(commandLine.passwordFile, settings.passwordFile);
        !file.empty()) {
        options.password = publish::ReadPasswordFile(file, reason);
        if (!options.password) {
            return std::nullopt;
        }
    }
    options.caFile = Either(commandLine.caFile, settings.caFile);
    // Asked last, when the URL, the password and the CA file are all filled in.
    reason = BoardSubscriber::Refusal(options);
    if (!reason.empty()) {
        return std::nullopt;
    }
    return options;
}

} // namespace board
