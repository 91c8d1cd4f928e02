#pragma once

#include "app/MonitorPublishing.h"
#include "devices/PortResolver.h"
#include "settings/Settings.h"

#include <QString>

#include <optional>

// The application: runs the monitor window modally; the program ends with it.
class CMonitorApp {
public:
    // With a record folder, every connection is recorded there from the start.
    CMonitorApp(PortResolver ports, Settings settings, QString settingsPath, bool reconnect,
                std::optional<QString> recordFolder = std::nullopt,
                MonitorPublishing publishing = {})
        : m_ports(std::move(ports)), m_settings(std::move(settings)),
          m_settingsPath(std::move(settingsPath)), m_reconnect(reconnect),
          m_recordFolder(std::move(recordFolder)), m_publishing(std::move(publishing)) {}
    bool InitInstance();

private:
    PortResolver m_ports;
    Settings m_settings;
    QString m_settingsPath;
    bool m_reconnect; // after --no-reconnect or reconnect=false: stay on "Err" after a replug
    std::optional<QString> m_recordFolder;
    MonitorPublishing m_publishing;
};
