#include "MonitorApp.h"
#include "MonitorDlg.h"
#include "Templates.h"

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
    CMonitorApp app(ports, Settings{}, config.filePath(QStringLiteral("orteva-dazi.conf")), true);
    CMonitorDlg dlg(ports);
    const QAction* item = app.AddPortsItem(dlg);

    QStringList texts;
    for (const QAction* action : dlg.actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{LoadResourceString(IDS_ABOUTBOX), QStringLiteral("Ports...")}));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));

    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QString title;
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
