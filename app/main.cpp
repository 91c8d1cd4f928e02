#include "CommandLine.h"
#include "MonitorApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // --help and --device are read before the application object, so they need no display and
    // what they print is the only output; the rest is checked once the toolkit took its own.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (const CommandLine early = ParseCommandLine(arguments, true); early.exitCode) {
        return *early.exitCode;
    }
    // The window repaints small parts of itself many times a second. With shared-memory images
    // each repaint first waits for the X server to release the last one; plain image requests
    // need no such round trip.
    qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    const CommandLine commandLine = ParseCommandLine(QApplication::arguments());
    if (commandLine.exitCode) {
        return *commandLine.exitCode;
    }
    CMonitorApp monitor(commandLine.ports, commandLine.recordFolder);
    monitor.InitInstance();
    return 0;
}
