/*
 * Ties the trends to the user interface: a menu action that opens the Trends window, an alarm
 * sound that follows the standing alarms, and the saving of changed limits. The window is made on
 * first use and kept, and its signals are connected at that moment. Without a player there is no
 * sound object, and the connections to it are left out.
 */
#include "trends/ui/TrendsItem.h"

#include "trends/TrendCore.h"
#include "trends/ui/TrendsWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include <cerrno>
#include <cstdio>

namespace {
// Between the monitor's frame and the Trends window's.
constexpr int kGap = 8;
} // namespace

TrendsItem::TrendsItem(QWidget& window, TrendCore& trends, Settings& settings, QString settingsPath,
                       std::unique_ptr<BeepPlayer> alarmPlayer)
    : m_window(window), m_trends(trends), m_settings(settings),
      m_settingsPath(std::move(settingsPath)), m_player(std::move(alarmPlayer)) {
    // The player may be null; m_sound then stays null too, which Open tests before it connects the
    // muting.
    if (m_player) {
        // The tone is installed beside the monitor.
        m_sound =
            std::make_unique<AlarmSound>(*m_player, QCoreApplication::applicationDirPath() + u'/' +
                                                        QLatin1String(kAlarmSoundFile));
        // Runs on each Updated, so the sound is told the state again even when no alarm has
        // changed.
        connect(&m_trends, &TrendCore::Updated, this,
                [this] { m_sound->SetStanding(!m_trends.ActiveAlarms().empty()); });
    }
    m_action = new QAction(QStringLiteral("Trends..."), this);
    m_action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));
    connect(m_action, &QAction::triggered, this, &TrendsItem::Open);
}

// Defined where TrendsWindow is a complete type, which unique_ptr needs in order to delete it.
TrendsItem::~TrendsItem() = default;

void TrendsItem::Open() {
    if (!m_trendsWindow) {
        m_trendsWindow = std::make_unique<TrendsWindow>(m_trends);
        connect(m_trendsWindow.get(), &TrendsWindow::SaveLimitsRequested, this,
                &TrendsItem::SaveLimits);
        if (m_sound) {
            connect(m_trendsWindow.get(), &TrendsWindow::AlarmSoundMuted, m_sound.get(),
                    &AlarmSound::SetMuted);
        }
        // Placed only when it is made, so a window the user has moved keeps its position when it
        // is opened again.
        m_trendsWindow->move(m_window.frameGeometry().topRight() + QPoint(kGap, 0));
    }
    m_trendsWindow->show();
    m_trendsWindow->raise();
    m_trendsWindow->activateWindow();
}

void TrendsItem::SaveLimits(const AlarmSettings& limits) {
    // SaveSettings gets the whole settings object, so the limits must be put into it first. If
    // saving fails the new limits stay in memory, and the problem is only reported on stderr.
    m_settings.alarms = limits;
    if (const auto problem = SaveSettings(m_settings, m_settingsPath)) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(*problem));
    }
}
