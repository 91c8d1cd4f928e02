#include "app/MonitorApp.h"

#include "app/WindowCompanions.h"
#include "monitor/MonitorDlg.h"
#include "record/ui/RecordMenu.h"
#include "sound/BeepPlayerFactory.h"

#include <QApplication>
#include <QStyleFactory>

bool CMonitorApp::InitInstance() {
    // The classic three-dimensional control look, which also paints far cheaper than the
    // default style at the rate the trace and the bar graph change.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    // Checked before the window opens anything; the window goes on without publishing.
    const auto publishing = CheckedPublishing(m_publishing.request);
    CMonitorDlg dlg(m_ports, MakeBeepPlayer(&QApplication::beep));
    dlg.m_comm.SetReconnect(m_reconnect);
    const WindowCompanions companions(
        dlg, m_ports, m_settings, m_settingsPath,
        m_recordFolder ? std::filesystem::path(m_recordFolder->toStdString())
                       : RecordMenu::DefaultFolder(),
        m_recordFolder.has_value(), MakeBeepPlayer(&QApplication::beep), publishing,
        m_publishing.fromStart);
    dlg.DoModal();
    return false;
}
