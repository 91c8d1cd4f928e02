// The Trends... item on the monitor window: one Trends window, limits saved into the settings
// file, and the alarm tone on its own player.
#include "trends/ui/TrendsItem.h"
#include "devices/ui/PortsItem.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"
#include "trends/TrendCore.h"
#include "trends/ui/TrendsWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the place of the sound output and notes each requested path. The item owns the player, so
// the list is held by reference and must outlive the item; the test therefore declares it first.
class RequestedSounds : public BeepPlayer {
public:
    explicit RequestedSounds(QStringList& played) : m_played(played) {}
    void Play(const QString& path) override { m_played << path; }

private:
    QStringList& m_played;
};

// Counts hidden windows as well, so a second window that was created but not shown would still be
// noticed.
int TrendsWindowCount() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<const TrendsWindow*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

// A second without readings whose only news is the lost link, which is enough to raise an alarm.
TrendSecond LinkLostSecond(std::uint32_t seconds) {
    TrendSecond second;
    second.second = seconds;
    second.linkLost = true;
    return second;
}

TEST(TrendsItem, AltTOpensOneTrendsWindowBesideTheMonitorWhoseLimitsAreSaved) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString path = config.filePath(QStringLiteral("orteva-dazi.conf"));
    PortResolver ports;
    ports.SetDeviceFinder([] { return std::vector<FoundDevice>{}; });
    Settings appSettings;
    CMonitorDlg dlg(ports);
    // Present only to fill its place in the menu, with settings of its own apart from those the
    // Trends item saves.
    PortsItem portsItem(dlg, ports, appSettings, path);
    dlg.AddMenuItem(portsItem.Action());
    TrendCore trends;
    Settings settings;
    // Set beforehand so that the save below can be seen to keep an entry the Trends window does
    // not edit.
    settings.ports = {{"COM1", "/dev/ttyUSB0"}};
    QStringList played;
    TrendsItem item(dlg, trends, settings, path, std::make_unique<RequestedSounds>(played));
    dlg.AddMenuItem(item.Action());

    QStringList texts;
    for (const QAction* action : dlg.actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{LoadResourceString(IDS_ABOUTBOX), QStringLiteral("Ports..."),
                                  QStringLiteral("Trends...")}));
    EXPECT_EQ(item.Action()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_T));

    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_T, Qt::AltModifier);
    TrendsWindow* window = item.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    // The window opens to the right of the monitor's frame and does not cover it.
    EXPECT_GE(window->x(), dlg.frameGeometry().right());
    // Opened again it is the same window, shown again after it was closed.
    window->close();
    // Closing only hid the window, so the same pointer is still valid and is shown again.
    item.Action()->trigger();
    EXPECT_EQ(item.Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(TrendsWindowCount(), 1);

    window->findChild<QSpinBox*>(QStringLiteral("pulseHigh"))->setValue(135);
    window->findChild<QSpinBox*>(QStringLiteral("spo2LowDelay"))->setValue(4);
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("saveLimits")),
                      Qt::LeftButton);
    // Opened after the click, so it reads what the save has written.
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("alarms/pulse_high")).toInt(), 135);
    EXPECT_EQ(file.value(QStringLiteral("alarms/spo2_low_delay")).toInt(), 4);
    // Not touched in this test: limits left at their defaults are written too.
    EXPECT_EQ(file.value(QStringLiteral("alarms/spo2_low")).toInt(), 90);
    // The save keeps the other settings the program holds.
    EXPECT_EQ(file.value(QStringLiteral("ports/COM1")).toString(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(settings.alarms.pulseHigh.limit, 135);

    // A standing alarm sounds the alarm tone at once; muted in the window, a new one does not.
    trends.Feed(LinkLostSecond(0));
    // One fed second is enough for one request, with no wait in between.
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].endsWith(QStringLiteral("/ALARM.wav"))) << played[0].toStdString();
    // Clears the standing alarm, so the next feed raises a new one and the unchanged count below
    // is due to the mute.
    trends.Restart();
    window->findChild<QCheckBox*>(QStringLiteral("muteAlarmSound"))->setChecked(true);
    trends.Feed(LinkLostSecond(0));
    EXPECT_EQ(played.size(), 1);
    dlg.Destroy();
}

} // namespace
