#pragma once

#include "devices/PortResolver.h"
#include "devices/ui/PortsItem.h"
#include "publish/ui/PublishMenu.h"
#include "record/TrendFeed.h"
#include "record/ui/RecordMenu.h"
#include "settings/Settings.h"
#include "sound/BeepPlayer.h"
#include "trends/TrendCore.h"
#include "trends/ui/TrendsItem.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class CMonitorDlg;

// What the application sets beside the monitor window: the Ports... item, the trends of its
// connection with the Trends... item and the alarm sound, the recording with its Record item,
// and the publishing with its Publish item; the items go into the window's context menu in that
// order. The trends come first among
// the window's observers, so that a connection's last events reach its recording.
class WindowCompanions {
public:
    WindowCompanions(CMonitorDlg& window, PortResolver ports, Settings& settings,
                     const QString& settingsPath, std::filesystem::path recordFolder,
                     bool recordNow, std::unique_ptr<BeepPlayer> alarmPlayer,
                     std::optional<publish::Publisher::Options> publishing = std::nullopt,
                     bool publishNow = false);
    ~WindowCompanions();
    WindowCompanions(const WindowCompanions&) = delete;
    WindowCompanions& operator=(const WindowCompanions&) = delete;

    const TrendCore& Trends() const { return m_trends; }
    const TrendsItem& TrendsMenu() const { return m_trendsItem; }
    const RecordMenu& Record() const { return *m_record; }
    const PublishMenu& Publish() const { return *m_publish; }

private:
    CMonitorDlg& m_window;
    PortsItem m_portsItem;
    TrendCore m_trends;
    TrendFeed m_feed;
    TrendsItem m_trendsItem;
    std::optional<RecordMenu> m_record; // made once the trends observe the window
    std::optional<PublishMenu> m_publish;
};
