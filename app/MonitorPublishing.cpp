/*
 * Decides which broker the window publishes to, checks that choice before the window opens, and
 * completes the options for each connection with its port and device.
 */
#include "app/MonitorPublishing.h"

#include "devices/PortResolver.h"
#include "framework/MessageBox.h"
#include "version/Version.h"

#include <cerrno>
#include <cstdio>

MonitorPublishing ChoosePublishing(const PublishSettings& file,
                                   const publish::PublishRequest& commandLine) {
    // The URL alone decides. With --publish, publishing starts at once, whatever the file's
    // enabled says.
    if (!commandLine.url.empty()) {
        return {commandLine, true};
    }
    return {{file.url, file.passwordFile, file.station, file.module, file.caFile}, file.enabled};
}

std::optional<publish::Publisher::Options>
CheckedPublishing(const publish::PublishRequest& request) {
    std::string reason;
    auto options =
        publish::PublisherOptions(request, {}, {"orteva-dazi", kOrtevaVersion, {}}, reason);
    // No options and an empty reason mean that no broker was named, which is no error and stays
    // silent.
    if (!reason.empty()) {
        std::fprintf(stderr, "%s: not publishing: %s\n", program_invocation_short_name,
                     reason.c_str());
        AfxMessageBox(QStringLiteral("Not publishing: %1").arg(QString::fromStdString(reason)));
    }
    return options;
}

publish::Publisher::Options PortOptions(publish::Publisher::Options options, std::uint8_t port,
                                        const QString& devicePath) {
    // Works on a copy, so one port's name does not stick to the next connection.
    if (options.module.empty()) {
        options.module = PortResolver::LogicalName(port).toStdString();
    }
    options.identity.device = devicePath.toStdString();
    return options;
}
