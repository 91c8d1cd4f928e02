#pragma once

#include "PortResolver.h"
#include "Settings.h"

#include <QString>

class CMonitorDlg;
class QAction;

// The application: runs the monitor window modally; the program ends with it.
class CMonitorApp {
public:
    CMonitorApp(PortResolver ports, Settings settings, QString settingsPath, bool reconnect)
        : m_ports(std::move(ports)), m_settings(std::move(settings)),
          m_settingsPath(std::move(settingsPath)), m_reconnect(reconnect) {}
    bool InitInstance();
    // The context menu's Ports... item (Alt+P) on the window, which it makes first.
    QAction* AddPortsItem(CMonitorDlg& dlg);

private:
    PortResolver m_ports;
    Settings m_settings;
    QString m_settingsPath;
    bool m_reconnect; // after --no-reconnect or reconnect=false: stay on "Err" after a replug
};
