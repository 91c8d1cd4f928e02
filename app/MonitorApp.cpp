#include "MonitorApp.h"

#include "BeepPlayerFactory.h"
#include "MonitorDlg.h"
#include "PortsDialog.h"
#include "RecordMenu.h"
#include "WindowCompanions.h"

#include <QAction>
#include <QApplication>
#include <QStyleFactory>

bool CMonitorApp::InitInstance() {
    // The classic three-dimensional control look, which also paints far cheaper than the
    // default style at the rate the trace and the bar graph change.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    CMonitorDlg dlg(m_ports, MakeBeepPlayer());
    dlg.m_comm.SetReconnect(m_reconnect);
    AddPortsItem(dlg);
    const WindowCompanions companions(
        dlg, m_settings, m_settingsPath,
        m_recordFolder ? std::filesystem::path(m_recordFolder->toStdString())
                       : RecordMenu::DefaultFolder(),
        m_recordFolder.has_value(), MakeBeepPlayer());
    dlg.DoModal();
    return false;
}

QAction* CMonitorApp::AddPortsItem(CMonitorDlg& dlg) {
    // The window's own About item comes first in the context menu.
    auto* ports = new QAction(QStringLiteral("Ports..."), &dlg);
    ports->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    QObject::connect(ports, &QAction::triggered, &dlg, [this, &dlg] {
        PortsDialog dialog(m_ports, m_settings, m_settingsPath, &dlg);
        dialog.exec();
    });
    dlg.addAction(ports);
    return ports;
}
