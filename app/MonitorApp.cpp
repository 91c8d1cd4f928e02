#include "MonitorApp.h"

#include "MonitorDlg.h"

bool CMonitorApp::InitInstance() {
    CMonitorDlg dlg(m_ports);
    dlg.DoModal();
    return false;
}
