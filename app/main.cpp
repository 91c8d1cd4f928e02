#include "CommandLine.h"
#include "MonitorApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const CommandLine commandLine = ParseCommandLine(QApplication::arguments());
    if (commandLine.exitCode) {
        return *commandLine.exitCode;
    }
    CMonitorApp monitor(commandLine.ports);
    monitor.InitInstance();
    return 0;
}
