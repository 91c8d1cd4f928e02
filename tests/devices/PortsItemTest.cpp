/*
 * Checks that the Ports item sits in the monitor window's menu and that its Alt key opens the
 * dialog.
 */
#include "devices/ui/PortsItem.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// The monitor window offers the Ports dialog after its About item, by the context menu and Alt+P.
TEST(PortsItem, AltPOpensThePortsDialogFromTheWindow) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    PortResolver ports;
    ports.SetDeviceFinder([] { return std::vector<FoundDevice>{}; });
    Settings settings;
    CMonitorDlg dlg(ports);
    PortsItem item(dlg, ports, settings, config.filePath(QStringLiteral("orteva-dazi.conf")));
    // The item only provides the action; this call places it after About.
    dlg.AddMenuItem(item.Action());

    QStringList texts;
    for (const QAction* action : dlg.actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{LoadResourceString(IDS_ABOUTBOX), QStringLiteral("Ports...")}));
    EXPECT_EQ(item.Action()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));

    dlg.show();
    dlg.activateWindow();
    // Shortcuts are only delivered to an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QString title;
    // Queued before the key press, because the dialog runs its own event loop inside keyClick. The
    // timer fires in that loop, notes the title and closes the dialog. If no dialog opened, the
    // title stays empty and the check fails.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            title = dialog->windowTitle();
            dialog->close();
        }
    });
    QTest::keyClick(&dlg, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(title, QStringLiteral("Ports"));
    dlg.Destroy();
}
