#pragma once

#include "devices/PortResolver.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>

class QAction;
class QWidget;

// The window's "Ports..." item (context menu, Alt+P): opens the Ports dialog over the window.
class PortsItem : public QObject {
public:
    PortsItem(QWidget& window, PortResolver ports, Settings& settings, QString settingsPath);

    QAction* Action() const { return m_action; }

private:
    void Open();

    QWidget& m_window;
    const PortResolver m_ports;
    Settings& m_settings;
    const QString m_settingsPath;
    QAction* m_action = nullptr;
};
