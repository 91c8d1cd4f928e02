// The window's context menu as the application fills it: its own About item, then each
// feature's item, with their texts and Alt keys.
#include "app/WindowCompanions.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ContextMenu, AboutPortsTrendsRecordAndPublishComeInThisOrderWithTheirAltKeys) {
    QTemporaryDir home;
    // Each path below lies under this directory, so the test stops here if it could not be
    // created.
    ASSERT_TRUE(home.isValid());
    PortResolver ports;
    // An empty finder keeps serial devices of the machine that runs the test out of the port map.
    ports.SetDeviceFinder([] { return std::vector<FoundDevice>{}; });
    Settings settings;
    CMonitorDlg dlg(ports);
    // Constructing the companions is what puts their items on dlg. The object is named so that it
    // still lives when the actions are read below.
    const WindowCompanions companions(
        dlg, ports, settings, home.filePath(QStringLiteral("orteva-dazi.conf")),
        home.filePath(QStringLiteral("recordings")).toStdString(), false, nullptr);

    QStringList texts;
    QList<QKeySequence> keys;
    for (const QAction* action : dlg.actions()) {
        texts << action->text();
        keys << action->shortcut();
    }
    EXPECT_EQ(texts, (QStringList{LoadResourceString(IDS_ABOUTBOX), QStringLiteral("Ports..."),
                                  QStringLiteral("Trends..."), QStringLiteral("&Record"),
                                  QStringLiteral("P&ublish (no broker set)")}));
    // Same positions as the texts above. Ports has Alt+P, so Publish answers to the marked letter
    // in "P&ublish", which is U.
    EXPECT_EQ(keys, (QList<QKeySequence>{
                        QKeySequence(Qt::ALT | Qt::Key_A), QKeySequence(Qt::ALT | Qt::Key_P),
                        QKeySequence(Qt::ALT | Qt::Key_T), QKeySequence(Qt::ALT | Qt::Key_R),
                        QKeySequence(Qt::ALT | Qt::Key_U)}));
}
