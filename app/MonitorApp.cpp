#include "MonitorApp.h"

#include "BeepPlayerFactory.h"
#include "MonitorDlg.h"
#include "PortsDialog.h"
#include "RecordMenu.h"
#include "TrendCore.h"
#include "TrendFeed.h"
#include "TrendsItem.h"

#include <QAction>
#include <QApplication>
#include <QStyleFactory>

bool CMonitorApp::InitInstance() {
    // The classic three-dimensional control look, which also paints far cheaper than the
    // default style at the rate the trace and the bar graph change.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    TrendCore trends(m_settings.alarms);
    TrendFeed feed(trends);
    CMonitorDlg dlg(m_ports, MakeBeepPlayer());
    dlg.m_comm.SetReconnect(m_reconnect);
    // The trends see each call first, so a connection's last events reach its recording.
    dlg.AddConnectionObserver(&feed);
    AddPortsItem(dlg);
    const TrendsItem trendsItem(dlg, trends, m_settings, m_settingsPath, MakeBeepPlayer());
    const RecordMenu record(dlg,
                            m_recordFolder ? std::filesystem::path(m_recordFolder->toStdString())
                                           : RecordMenu::DefaultFolder(),
                            m_recordFolder.has_value(), &feed);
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
