/*
 * Ties trends, recording and publishing to the connections of the monitor window and adds their
 * items to its menu. The order of the steps in the constructor matters, and the destructor undoes
 * them in reverse.
 */
#include "app/WindowCompanions.h"

#include "app/MonitorPublishing.h"
#include "monitor/MonitorDlg.h"

WindowCompanions::WindowCompanions(CMonitorDlg& window, PortResolver ports, Settings& settings,
                                   const QString& settingsPath, std::filesystem::path recordFolder,
                                   bool recordNow, std::unique_ptr<BeepPlayer> alarmPlayer,
                                   std::optional<publish::Publisher::Options> publishing,
                                   bool publishNow)
    : m_window(window), m_portsItem(window, std::move(ports), settings, settingsPath),
      m_trends(settings.alarms), m_feed(m_trends),
      m_trendsItem(window, m_trends, settings, settingsPath, std::move(alarmPlayer)) {
    window.AddConnectionObserver(&m_feed);
    m_record.emplace(window, std::move(recordFolder), recordNow, &m_feed);
    PublishControl::OptionsSource publishOptions;
    // Without options the source stays an empty function, yet the Publish item is still made and
    // added.
    if (publishing) {
        // Port and device are read when the source is called, not now, so the window must outlive
        // it.
        publishOptions = [options = std::move(*publishing), &window] {
            return PortOptions(options, window.m_comm.Port(), window.m_comm.DevicePath());
        };
    }
    m_publish.emplace(window, std::move(publishOptions), publishNow, &m_feed);
    window.AddMenuItem(m_portsItem.Action());
    window.AddMenuItem(m_trendsItem.Action());
    window.AddMenuItem(m_record->Action());
    window.AddMenuItem(m_publish->Action());
}

WindowCompanions::~WindowCompanions() {
    // Both were given a pointer to m_feed, so they go first.
    m_publish.reset();
    m_record.reset();
    m_window.RemoveConnectionObserver(&m_feed);
}
