/*
 * Turns what the user asked for into checked publisher options. PublishArguments fills a
 * PublishRequest from the command line, LoneOptionsRefusal rejects options given without a URL,
 * and PublisherOptions parses the URL, reads the password and applies the defaults.
 */
#include "publish/PublishRequest.h"

#include <QSysInfo>

namespace publish {

std::vector<args::Option> PublishArguments(PublishRequest& request) {
    // Each reader holds a reference to a field of `request`, which must outlive the returned
    // options. An empty value is stored but answered with false.
    const auto text = [](std::string& kept) {
        return [&kept](std::string_view value) {
            kept = value;
            return !value.empty();
        };
    };
    return {{"--publish", text(request.url)},
            {"--password-file", text(request.passwordFile)},
            {"--station", text(request.station)},
            {"--module", text(request.module)},
            {"--ca-file", text(request.caFile)}};
}

std::string LoneOptionsRefusal(const PublishRequest& request) {
    if (request.url.empty() && (!request.passwordFile.empty() || !request.station.empty() ||
                                !request.module.empty() || !request.caFile.empty())) {
        return "--password-file, --station, --module and --ca-file need --publish";
    }
    return {};
}

std::optional<Publisher::Options> PublisherOptions(const PublishRequest& request,
                                                   const std::string& portName, Identity identity,
                                                   std::string& reason) {
    // Cleared so that a reason left by an earlier call cannot accompany the empty result for a
    // missing URL.
    reason.clear();
    if (request.url.empty()) {
        return std::nullopt;
    }
    Publisher::Options options;
    const auto url = ParseBrokerUrl(request.url, reason);
    if (!url) {
        return std::nullopt;
    }
    options.url = *url;
    if (!request.passwordFile.empty()) {
        options.password = ReadPasswordFile(request.passwordFile, reason);
        if (!options.password) {
            return std::nullopt;
        }
    }
    options.caFile = request.caFile;
    options.station =
        request.station.empty() ? QSysInfo::machineHostName().toStdString() : request.station;
    options.module = request.module.empty() ? portName : request.module;
    options.identity = std::move(identity);
    // The check runs on a copy, so an empty module stays empty in the result for the caller to
    // fill in. With no module asked for and a port named "COM3", both hold "COM3".
    Publisher::Options checked = options;
    if (checked.module.empty()) {
        checked.module = "COM1"; // a port's name, as each connection's will be
    }
    reason = Publisher::Refusal(checked);
    if (!reason.empty()) {
        return std::nullopt;
    }
    return options;
}

} // namespace publish
