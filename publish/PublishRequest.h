#pragma once

#include "args/ArgumentReader.h"
#include "publish/Publisher.h"

#include <optional>
#include <string>
#include <vector>

namespace publish {

// Publishing as the user asks for it, on the command line or in the settings file.
struct PublishRequest {
    std::string url; // empty: publishing is off
    std::string passwordFile;
    std::string station; // empty: the host name
    std::string module;  // empty: the port's name
    std::string caFile;
};

// --publish, --password-file, --station, --module and --ca-file, each with a value that is not
// empty, read into `request`.
std::vector<args::Option> PublishArguments(PublishRequest& request);

// A reason when the command line gives --password-file, --station, --module or --ca-file
// without --publish, else empty.
std::string LoneOptionsRefusal(const PublishRequest& request);

// The publisher's options for `request`: the URL parsed, the password read from its file, the
// station and the module named. `portName` names the module when the request does not; left
// empty, the caller names it after each connection's port. Nothing and an empty reason when no
// URL is given; nothing with the reason when the URL, the password file or a name cannot be used.
std::optional<Publisher::Options> PublisherOptions(const PublishRequest& request,
                                                   const std::string& portName, Identity identity,
                                                   std::string& reason);

} // namespace publish
