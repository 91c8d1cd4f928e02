#include "WindowFixture.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Runs the action on the next modal window that is not the monitor itself, once it shows.
void WhenModalShows(const QWidget* monitor, std::function<void(QWidget*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, monitor, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != monitor && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start(10);
}

// Checks the About box's caption and ends it with its OK button.
void ExpectAboutBoxAndClose(const QWidget* monitor, QString* caption) {
    WhenModalShows(monitor, [caption](QWidget* about) {
        *caption = about->windowTitle();
        for (auto* button : about->findChildren<QAbstractButton*>()) {
            if (button->objectName() == "1") {
                button->click();
            }
        }
    });
}
} // namespace

TEST_F(WindowTest, AboutBoxOpensFromTheContextMenuItem) {
    dlg->Create();
    dlg->show();
    QString menuText;
    QString aboutCaption;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* about = menu->actions().front();
        menuText = about->text();
        ExpectAboutBoxAndClose(dlg.get(), &aboutCaption);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(600, 100),
                                 dlg->mapToGlobal(QPoint(600, 100)));
    QApplication::sendEvent(dlg.get(), &rightClick);
    // The About box runs after the menu has closed; wait for it to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !aboutCaption.isEmpty(); }, 5000));
    EXPECT_EQ(menuText, QString::fromUtf8("PAVLEX 정보(&A)..."));
    EXPECT_EQ(aboutCaption, QString::fromUtf8("ORTEVA DAZI 정보"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, AltAOpensTheAboutBox) {
    dlg->Create();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QString aboutCaption;
    ExpectAboutBoxAndClose(dlg.get(), &aboutCaption);
    Item<QWidget>(1013)->setFocus();
    ASSERT_TRUE(Item<QWidget>(1013)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(aboutCaption, QString::fromUtf8("ORTEVA DAZI 정보"));
}

// Keys sent to the modal run: Enter on a focused push button presses it, as Space does; Enter
// anywhere else does nothing. Esc ends the window.
class EnterKeyTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnterKeyTest, EnterPressesOnlyAFocusedPushButtonAndEscEndsTheWindow) {
    bool openAfterEnter = false;
    bool openPressed = false;
    QTimer::singleShot(0, [&] {
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        // The run starts on the first tab stop.
        EXPECT_TRUE(Item<QWidget>(kIdCancel)->hasFocus());
        Item<QWidget>(GetParam())->setFocus();
        ASSERT_TRUE(Item<QWidget>(GetParam())->hasFocus());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::qWait(20);
        openAfterEnter = dlg->isVisible();
        // OPEN pressed either opens COM1 or says why it cannot.
        openPressed = dlg->m_comm.m_bConnected != 0 || !boxes.isEmpty();
        if (openAfterEnter) {
            QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
            QTest::qWait(20);
        }
        if (dlg->isVisible()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    });
    // Ends a window that ignored Esc, so a failure cannot hang the run.
    QTimer::singleShot(5000, dlg.get(), [&] { dlg->done(QDialog::Accepted); });
    EXPECT_EQ(dlg->DoModal(), QDialog::Rejected);
    const int focus = GetParam();
    if (focus == kIdCancel) {
        EXPECT_FALSE(openAfterEnter) << "Enter on EXIT ends the monitor";
    } else {
        EXPECT_TRUE(openAfterEnter);
    }
    EXPECT_EQ(openPressed, focus == IDC_OPEN) << boxes.join(u'|').toStdString();
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_REFRESH));
}

INSTANTIATE_TEST_SUITE_P(Focus, EnterKeyTest,
                         ::testing::Values(IDC_PORT, IDC_SOUND_OFF, IDC_AUTO_GAIN_OFF, IDC_OPEN,
                                           kIdCancel));

// EXIT and the window's close button end the modal run too.
TEST_F(WindowTest, ExitButtonAndCloseEndTheWindow) {
    for (const bool useExit : {true, false}) {
        auto monitor = std::make_unique<CMonitorDlg>();
        QTimer::singleShot(0, [&] {
            if (useExit) {
                QTest::mouseClick(monitor->DlgItem<QWidget>(2), Qt::LeftButton);
            } else {
                monitor->close();
            }
        });
        QTimer::singleShot(5000, monitor.get(), [&] { monitor->done(QDialog::Accepted); });
        EXPECT_EQ(monitor->DoModal(), QDialog::Rejected) << (useExit ? "EXIT" : "close");
        EXPECT_FALSE(monitor->isVisible());
    }
}
