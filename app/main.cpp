#include "app/CommandLine.h"
#include "app/MonitorApp.h"
#include "app/MonitorPublishing.h"
#include "app/PortTable.h"
#include "settings/Settings.h"

#include "tools/common/StopSignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Every argument is read before the application object, so --help, --version, --list-ports
    // and a refused argument need no display and what they print is the only output.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.exitCode) {
        return *commandLine.exitCode;
    }
    const QString settingsPath = SettingsFilePath();
    const LoadedSettings loaded = LoadSettings(settingsPath);
    for (const QString& problem : loaded.problems) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(problem));
    }
    const Settings& settings = loaded.settings;
    commandLine.ports.SetSavedMappings(settings.ports);
    if (commandLine.listPorts) {
        std::fputs(qPrintable(PortTable(commandLine.ports)), stdout);
        return 0;
    }
    // The window repaints small parts of itself many times a second. With shared-memory images
    // each repaint first waits for the X server to release the last one; plain image requests
    // need no such round trip.
    qputenv("QT_XCB_NO_MITSHM", "1");
    // Before the application's threads start, so that none of them is interrupted.
    const int stopFd = tools::ReadStopSignals();
    QApplication app(argc, argv);
    // A stop signal closes the window as Exit does, so every recording finishes its files.
    QSocketNotifier stopRequested(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopRequested, &QSocketNotifier::activated, [stopFd] {
        signalfd_siginfo info{};
        if (read(stopFd, &info, sizeof info) == sizeof info) {
            QCoreApplication::exit(0);
        }
    });
    const bool reconnect = settings.reconnect && !commandLine.noReconnect;
    CMonitorApp monitor(commandLine.ports, settings, settingsPath, reconnect,
                        commandLine.recordFolder,
                        ChoosePublishing(settings.publish, commandLine.publish));
    monitor.InitInstance();
    return 0;
}
