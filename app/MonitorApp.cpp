#include "MonitorApp.h"

#include "BeepPlayerFactory.h"
#include "MonitorDlg.h"

#include <QApplication>
#include <QStyleFactory>

bool CMonitorApp::InitInstance() {
    // The classic three-dimensional control look, which also paints far cheaper than the
    // default style at the rate the trace and the bar graph change.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    CMonitorDlg dlg(m_ports, MakeBeepPlayer());
    dlg.DoModal();
    return false;
}
