#pragma once

#include "devices/PortResolver.h"
#include "settings/Settings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Shows which device COM1..COM9 open now and where that comes from, and the devices found.
// Pins and unpins stay in the dialog until Save writes them to the settings file and hands them
// to the port map, which the next OPEN asks.
class PortsDialog : public QDialog {
public:
    PortsDialog(PortResolver ports, Settings& settings, QString settingsPath,
                QWidget* parent = nullptr);

    void Rescan();
    // Pins the selected name to the selected found device, or to the typed path.
    void PinToDevice();
    void PinToPath();
    void Unpin();
    bool Save();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString SelectedName() const;
    void Pin(const QString& path);
    void ShowNames();
    void ShowDevices();

    PortResolver m_ports;
    Settings& m_settings;
    QString m_settingsPath;
    NamedPaths m_pinned; // the saved map as edited here
    std::vector<FoundDevice> m_found;

    QTableWidget* m_names = nullptr;
    QTableWidget* m_devices = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr; // what became of the last pin or save
};
