#include "MonitorApp.h"

#include "BeepPlayerFactory.h"
#include "MonitorDlg.h"
#include "RecordMenu.h"

#include <QApplication>
#include <QStyleFactory>

bool CMonitorApp::InitInstance() {
    // The classic three-dimensional control look, which also paints far cheaper than the
    // default style at the rate the trace and the bar graph change.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    CMonitorDlg dlg(m_ports, MakeBeepPlayer());
    const RecordMenu record(dlg,
                            m_recordFolder ? std::filesystem::path(m_recordFolder->toStdString())
                                           : RecordMenu::DefaultFolder(),
                            m_recordFolder.has_value());
    dlg.DoModal();
    return false;
}
