// orteva-dazi-rec: records the sensor module without a window.
#include "args/Refusal.h"
#include "record/RecordRepair.h"
#include "settings/Settings.h"
#include "tools/common/StopSignals.h"
#include "tools/rec/Recorder.h"
#include "version/Version.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Settles the options in a fixed order: help and version come before a repair, and a repair before
// recording. Those paths return without a signal descriptor, an application object or a recorder.
int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::string error;
    const auto options = rec::ParseRecOptions(arguments, error);
    if (!options) {
        return args::Refuse("orteva-dazi-rec", error, rec::kRecUsageLine);
    }
    if (options->help) {
        std::printf("%s\n%s", rec::kRecUsageLine, rec::kRecUsage);
        return 0;
    }
    if (options->version) {
        std::printf("orteva-dazi-rec %s\n", kOrtevaVersion);
        return 0;
    }
    if (!options->repair.empty()) {
        const RepairResult repaired =
            RepairRecording(options->repair, LoadSettings(SettingsFilePath()).settings.alarms);
        // Both lists are printed, so a repair that only partly worked still reports what it did on
        // stdout, while a single problem is enough to make the exit status 1.
        for (const std::string& line : repaired.done) {
            std::printf("%s\n", line.c_str());
        }
        for (const std::string& line : repaired.problems) {
            std::fprintf(stderr, "orteva-dazi-rec: %s\n", line.c_str());
        }
        return repaired.problems.empty() ? 0 : Recorder::kFailed;
    }
    auto publishing = rec::PublishOptions(*options, error);
    // The error text decides here, not the returned value.
    if (!error.empty()) {
        std::fprintf(stderr, "orteva-dazi-rec: %s\n", error.c_str());
        return args::kRefusedStatus;
    }

    // Before any thread starts, so that none of them is interrupted.
    const int signalFd = tools::ReadStopSignals();

    // Must exist before the recorder and the notifier, since Qt's timers and socket notifiers need
    // the application's event dispatcher.
    QCoreApplication app(argc, argv);
    // Port names open what they open in the monitor: the saved map, then the devices present.
    // The alarm limits are the monitor's too.
    const LoadedSettings loaded = LoadSettings(SettingsFilePath());
    for (const QString& problem : loaded.problems) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(problem));
    }
    const Settings& settings = loaded.settings;
    PortResolver ports;
    ports.SetSavedMappings(settings.ports);
    Recorder recorder(*options, ports, settings.alarms, options->csvToStdout ? stdout : nullptr,
                      std::move(publishing));
    // Turns a stop signal into an ordinary event, so Stop runs in the event loop and not inside a
    // signal handler.
    QSocketNotifier stopRequested(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopRequested, &QSocketNotifier::activated, &recorder, [&] {
        signalfd_siginfo info{};
        // The read also takes the signal off the descriptor; left there, it would keep the
        // notifier firing. Anything but a whole record is ignored.
        if (read(signalFd, &info, sizeof info) == sizeof info) {
            recorder.Stop(0);
        }
    });
    if (!recorder.Start()) {
        return Recorder::kFailed;
    }
    std::fprintf(stderr, "orteva-dazi-rec: recording into %s\n", recorder.Folder().c_str());
    // Blocks until Stop ends the loop; the code passed to Stop becomes the process status.
    const int status = app.exec();
    close(signalFd);
    return status;
}
