#pragma once

#include "settings/Settings.h"
#include "sound/BeepPlayer.h"
#include "trends/AlarmSettings.h"
#include "trends/AlarmSound.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QWidget;
class TrendCore;
class TrendsWindow;

// The window's "Trends..." item (context menu, Alt+T): opens the one Trends window beside the
// monitor, or raises it when it is open; saves the limits the Trends window asks to save into
// the settings file; and sounds the alarm tone on a player of its own while an alarm stands,
// unless the Trends window mutes it.
class TrendsItem : public QObject {
public:
    // Without a player there is no alarm sound.
    TrendsItem(QWidget& window, TrendCore& trends, Settings& settings, QString settingsPath,
               std::unique_ptr<BeepPlayer> alarmPlayer);
    ~TrendsItem() override;

    QAction* Action() const { return m_action; }
    // The Trends window once it has been opened, else null.
    TrendsWindow* Window() const { return m_trendsWindow.get(); }

private:
    void Open();
    void SaveLimits(const AlarmSettings& limits);

    QWidget& m_window;
    TrendCore& m_trends;
    Settings& m_settings;
    const QString m_settingsPath;
    std::unique_ptr<BeepPlayer> m_player;
    std::unique_ptr<AlarmSound> m_sound;
    std::unique_ptr<TrendsWindow> m_trendsWindow;
    QAction* m_action = nullptr;
};
