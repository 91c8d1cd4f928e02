/*
 * Clicks the monitor window's OPEN and CLOSE buttons and works its port selector, then checks the
 * channel state, message boxes, trace position and watchdog counters that result. The fixture
 * gives each test a fresh window whose COM1 and COM2 lead to pseudo-terminals. A hook collects the
 * box texts in a list, so a test can check what the user would have been told. Where it matters
 * which port was opened, bytes written through the channel are read back at the pseudo-terminal.
 */
#include "CommTestSupport.h"
#include "Pty.h"
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Records the port number of every channel message before the window handles it.
class NotificationSpy : public QObject {
public:
    // One entry per message in order of arrival, so a test can check both how many came and which
    // number each carried.
    std::vector<std::uintptr_t> ports;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == WindowMessage::EventType()) {
            ports.push_back(static_cast<WindowMessage*>(event)->WParam());
        }
        // The base filter returns false, so the message still reaches the window; returning true
        // would swallow it.
        return QObject::eventFilter(watched, event);
    }
};

// A monitor window on the offscreen platform whose COM1 and COM2 are pseudo-terminals; boxes are
// captured.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is made, so a box raised while it is being created is caught as
        // well.
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
        PortResolver ports;
        ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(pty.SlavePath()));
        ports.AddMapping(QStringLiteral("COM2=") + QString::fromStdString(com2.SlavePath()));
        // COM3 has a mapping, so the lookup succeeds and the open itself fails; a port without a
        // mapping fails one step earlier.
        ports.AddMapping(QStringLiteral("COM3=/dev/orteva-no-such-port"));
        dlg = MakeWindow(ports);
    }
    void TearDown() override {
        dlg->Destroy();
        dlg.reset();
        // Cleared last: the hook captures this fixture and must not outlive it, yet a box raised
        // during the teardown above is still caught.
        SetMessageBoxHook({});
    }

    // Setting up a window takes two steps, the constructor and then Create. Whoever calls this
    // must also call Destroy; TearDown does so only for dlg.
    static std::unique_ptr<CMonitorDlg> MakeWindow(const PortResolver& ports) {
        auto window = std::make_unique<CMonitorDlg>(ports);
        window->Create();
        return window;
    }
    // click() triggers the button without a shown window or a mouse position, which is why most
    // tests here never show the window.
    void ClickOpen() { dlg->DlgItem<QPushButton>(IDC_OPEN)->click(); }
    void ClickClose() { dlg->DlgItem<QPushButton>(IDC_CLOSE)->click(); }
    // Marks the watchdog's counters so a reset shows.
    void DirtyWatchdog() {
        // Both values differ from 0, which a reset leaves. A test can therefore tell a cleared
        // counter (0) from an untouched one (9, kMarkerSet).
        dlg->m_nIdleTicks = 9;
        dlg->m_nLinkLost = kMarkerSet;
    }

    // Both terminals are declared before the window, so they are destroyed after it.
    Pty pty;
    Pty com2;
    std::unique_ptr<CMonitorDlg> dlg;
    // Box texts, oldest first. Nothing empties the list during a test, so a loop that counts boxes
    // has to clear it on each pass.
    QStringList boxes;
};
} // namespace

TEST_F(ConnectionTest, TheSelectedIndexIsThePortNumber) {
    struct Case {
        int index;
        std::uint8_t port;
    };
    // Each index differs from the one before it, beginning with COM1's index 1, because a combo
    // box signals a change only when the index really changes. Index -1, no selection, ends as
    // 255, which is -1 stored in an unsigned byte.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{9, 9}, Case{1, 1}, Case{-1, 255}}) {
        dlg->m_cbPort->setCurrentIndex(c.index);
        EXPECT_EQ(dlg->m_byPort, c.port) << c.index;
    }
}

// The window shown and active, so focus moves as it does on a desktop; COM1 is shown at start.
TEST_F(ConnectionTest, OpenOpensThePortShownHoweverItWasChosen) {
    auto* selector = dlg->DlgItem<QComboBox>(IDC_PORT);
    auto* open = dlg->DlgItem<QPushButton>(IDC_OPEN);
    // One notch down over the selector's arrow, as a mouse sends it: the selector does not take
    // the focus from OPEN.
    const auto wheel = [&] {
        QStyleOptionComboBox option;
        option.initFrom(selector);
        // The style places the arrow differently for an editable box, so the option has to say
        // that this one is editable.
        option.editable = true;
        const QPoint arrow =
            selector->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, selector)
                .center();
        // The line edit is a child widget that covers part of the selector. Over it a real mouse
        // would send the wheel to the child first, so the chosen point must belong to the selector
        // alone.
        ASSERT_EQ(selector->childAt(arrow), nullptr);
        // The negative vertical delta of one step is a single notch down, which moves the
        // selection from index 1 to index 2.
        QWheelEvent event(QPointF(arrow), QPointF(selector->mapToGlobal(arrow)), QPoint(),
                          QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(selector, &event);
        EXPECT_TRUE(open->hasFocus());
    };
    const struct {
        const char* how;
        std::function<void()> choose;
    } ways[] = {
        {"wheel", wheel},
        {"keys",
         [&] {
             selector->setFocus(Qt::TabFocusReason);
             QTest::keyClick(selector, Qt::Key_Down);
         }},
        {"typing",
         [&] {
             // Selecting all first makes the typed text replace "COM1" instead of being added to
             // it. The lower case is deliberate: the name must be recognised in either case, so
             // the check below compares in upper case.
             selector->setFocus(Qt::TabFocusReason);
             selector->lineEdit()->selectAll();
             QTest::keyClicks(selector->lineEdit(), QStringLiteral("com2"));
         }},
        {"list",
         [&] {
             selector->showPopup();
             QAbstractItemView* list = selector->view();
             // The row equals the port number, so row 2 is COM2. The click goes to the viewport
             // because that is the widget in which an item view receives its mouse events.
             const QRect item = list->visualRect(list->model()->index(2, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
         }},
    };
    dlg->show();
    dlg->activateWindow();
    // Keyboard focus is given only within an active window, so without this wait the focus checks
    // could fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    const std::uint8_t command[7] = {0x02, 'A', '0', '0', '0', '4', 0x03};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Every way starts from COM1 with the focus on OPEN, so none can pass on the choice left
        // by the one before.
        selector->setCurrentIndex(1);
        open->setFocus(Qt::TabFocusReason);
        way.choose();
        EXPECT_EQ(selector->currentText().toUpper(), QStringLiteral("COM2"));
        // Checked before OPEN is clicked: the click may take the focus from the selector, and an
        // update that came only then would go unnoticed.
        EXPECT_EQ(dlg->m_byPort, 2) << "at once, not when the focus leaves the selector";

        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_EQ(dlg->m_comm.m_bConnected, 1u) << boxes.join(u'|').toStdString();
        EXPECT_EQ(dlg->m_comm.WritePort(command, 7), 1);
        EXPECT_EQ(com2.Read(7), std::vector<std::uint8_t>(command, command + 7));
        EXPECT_TRUE(pty.Drain().empty()) << "COM1 was opened";
        // The next way needs a closed channel; otherwise its OPEN would only raise the "already
        // used" box.
        ClickClose();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// Click table, channel closed.

TEST_F(ConnectionTest, ClosedWithNoPortChosenOpenAsksForAPortAndLeavesTheChannelAlone) {
    dlg->m_byPort = 0;
    DirtyWatchdog();
    StderrCapture err;
    ClickOpen();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Select Comport")});
    EXPECT_EQ(dlg->m_comm.m_bConnected, 0u);
    EXPECT_TRUE(err.Text().empty()) << "no open was tried";
    // OPEN clears both watchdog counters even when it refuses to open; the tests below expect the
    // same after a failed open and while a port is in use.
    EXPECT_EQ(dlg->m_nIdleTicks, 0u);
    EXPECT_EQ(dlg->m_nLinkLost, 0u);
}

TEST_F(ConnectionTest, ClosedWithNoPortChosenCloseDoesNothing) {
    dlg->m_byPort = 0;
    DirtyWatchdog();
    ClickClose();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dlg->m_nIdleTicks, 9u);
    EXPECT_EQ(dlg->m_nLinkLost, kMarkerSet);
}

TEST_F(ConnectionTest, ClosedOpenAtStartOpensCom1AndRestartsTheTraceInTheOtherColour) {
    DirtyWatchdog();
    // Any value other than 20, the restart position checked below, would serve.
    dlg->m_nTraceX = 500;
    const std::uint8_t colour = dlg->m_bAltColor;
    ClickOpen();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
    EXPECT_EQ(dlg->m_nTraceX, 20u);
    EXPECT_EQ(dlg->m_bAltColor, colour == 0 ? 1 : 0);
    EXPECT_EQ(dlg->m_nIdleTicks, 0u);
    EXPECT_EQ(dlg->m_nLinkLost, 0u);

    const std::uint8_t command[7] = {0x02, 'A', '0', '0', '0', '4', 0x03};
    // The result 1 means success and is not a byte count: seven bytes were sent.
    EXPECT_EQ(dlg->m_comm.WritePort(command, 7), 1);
    EXPECT_EQ(pty.Read(7), std::vector<std::uint8_t>(command, command + 7));
}

TEST_F(ConnectionTest, ClosedOpenOfAMissingPortFailsAndLeavesTheTraceAlone) {
    struct Case {
        std::uint8_t port;
        const char* message;
        const char* stderrWord;
    };
    // Port 3 has a device path that cannot be opened, so the path is reported. Port 255 resolves
    // to the name TELNET, which has no mapping, so the name is reported instead.
    for (const Case c :
         {Case{3, "Com_Port 3 Open Fail\n/dev/orteva-no-such-port", "/dev/orteva-no-such-port"},
          Case{255, "Com_Port 255 Open Fail\nNo device is mapped to TELNET.", "TELNET"}}) {
        SCOPED_TRACE(int(c.port));
        boxes.clear();
        dlg->m_byPort = c.port;
        dlg->m_nTraceX = 500;
        DirtyWatchdog();
        const std::uint8_t colour = dlg->m_bAltColor;
        StderrCapture err;
        ClickOpen();
        ASSERT_EQ(boxes.size(), 1);
        // Only the start of the text is compared; whatever follows it is left open.
        EXPECT_TRUE(boxes[0].startsWith(QString::fromLatin1(c.message))) << boxes[0].toStdString();
        EXPECT_NE(err.Text().find(c.stderrWord), std::string::npos);
        EXPECT_EQ(dlg->m_comm.m_bConnected, 0u);
        EXPECT_EQ(dlg->m_nTraceX, 500u);
        EXPECT_EQ(dlg->m_bAltColor, colour);
        EXPECT_EQ(dlg->m_nIdleTicks, 0u);
        EXPECT_EQ(dlg->m_nLinkLost, 0u);
    }
}

TEST_F(ConnectionTest, ClosedWithAPortChosenCloseDoesNothing) {
    DirtyWatchdog();
    ClickClose();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dlg->m_nLinkLost, kMarkerSet);
    EXPECT_EQ(dlg->m_nIdleTicks, 9u);
}

// Click table, channel open.

TEST_F(ConnectionTest, OpenWhileOpenSaysInUseKeepsThePortAndStoresTheNewNumber) {
    NotificationSpy spy;
    dlg->installEventFilter(&spy);
    ClickOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    const std::uint32_t traceX = dlg->m_nTraceX = 300;
    const std::uint8_t colour = dlg->m_bAltColor;

    // Written straight to the member, so the selector still shows COM1 while the next OPEN works
    // with 4.
    dlg->m_byPort = 4;
    DirtyWatchdog();
    ClickOpen();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Comport  is already used.")});
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
    EXPECT_EQ(dlg->m_nTraceX, traceX);
    EXPECT_EQ(dlg->m_bAltColor, colour);
    EXPECT_EQ(dlg->m_nIdleTicks, 0u);
    EXPECT_EQ(dlg->m_nLinkLost, 0u);

    // COM1 stays open; its notifications now carry 4.
    ASSERT_TRUE(pty.Write({0x02}));
    // qWaitFor runs the event loop meanwhile; without it the channel's message would stay queued
    // and never pass the spy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.ports.empty(); }, 3000));
    // One byte on the line gives exactly one message, and it carries the new number although the
    // data came from COM1.
    EXPECT_EQ(spy.ports, std::vector<std::uintptr_t>{4});
    dlg->removeEventFilter(&spy);
}

TEST_F(ConnectionTest, OpenWhileOpenWithNoPortChosenAsksForAPort) {
    ClickOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    dlg->m_byPort = 0;
    DirtyWatchdog();
    ClickOpen();
    // The missing port is reported ahead of the open channel: with port 0 the user sees this box
    // and not the "already used" one.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Select Comport")});
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
    EXPECT_EQ(dlg->m_nLinkLost, 0u);
    EXPECT_EQ(dlg->m_nIdleTicks, 0u);
}

TEST_F(ConnectionTest, CloseWhileOpenClosesThePortAndClearsOnlyTheLatch) {
    ClickOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    DirtyWatchdog();
    const auto start = std::chrono::steady_clock::now();
    ClickClose();
    // CLOSE runs on the window's thread, so a slow stop of the channel would freeze the window for
    // as long as it took.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dlg->m_comm.m_bConnected, 0u);
    EXPECT_EQ(dlg->m_nLinkLost, 0u);
    // Unlike OPEN, CLOSE leaves the idle count alone: 9 stays 9 while the latch goes to 0.
    EXPECT_EQ(dlg->m_nIdleTicks, 9u);

    // The same port opens again.
    ClickOpen();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
}

TEST_F(ConnectionTest, ASecondMonitorCannotOpenThePortTheFirstHolds) {
    ClickOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);

    PortResolver ports;
    ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(pty.SlavePath()));
    // The message box hook is global, so the second window's boxes land in the same list as the
    // first one's.
    auto second = MakeWindow(ports);
    StderrCapture err;
    second->DlgItem<QPushButton>(IDC_OPEN)->click();
    const std::string text = err.Text();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].section(u'\n', 0, 0), QStringLiteral("Com_Port 1 Open Fail"));
    EXPECT_EQ(boxes[0].section(u'\n', 2, 2), QStringLiteral("Busy: another program is using it."));
    EXPECT_NE(text.find(pty.SlavePath()), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(EBUSY)), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(second->m_comm.m_bConnected, 0u);
    second->Destroy();

    // The first monitor is unaffected.
    const std::uint8_t command[7] = {0x02, 'A', '0', '0', '0', '4', 0x03};
    EXPECT_EQ(dlg->m_comm.WritePort(command, 7), 1);
    EXPECT_EQ(pty.Read(7), std::vector<std::uint8_t>(command, command + 7));
}

TEST_F(ConnectionTest, DestroyingTheWindowReleasesThePortAndStopsItsTimers) {
    ClickOpen();
    ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    // TearDown calls Destroy on this window again, so Destroy has to tolerate a second call.
    dlg->Destroy();
    EXPECT_EQ(dlg->m_comm.m_bConnected, 0u);
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_REFRESH));

    // Released: another channel can take the port now.
    CComm other;
    other.SetDeviceLookup(Mapping(QStringLiteral("COM1"), pty.SlavePath()));
    // The lookup and the port number, here 1 for COM1, must both be in place before OpenPort can
    // find the device.
    other.SetParams(1, 38400, 8, 0, 0);
    EXPECT_EQ(other.OpenPort(), 1);
    other.Close();
}

TEST_F(ConnectionTest, ASecondSetUpOfTheWindowConnectsEveryHandlerOnce) {
    dlg->Destroy();
    dlg->Create();
    ClickOpen();
    // With the button connected twice, one click would run the handler twice: the first run would
    // open the port and the second would raise the "already used" box.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
    const QString about = LoadResourceString(IDS_ABOUTBOX);
    const auto items =
        std::count_if(dlg->actions().cbegin(), dlg->actions().cend(),
                      [&](const QAction* action) { return action->text() == about; });
    EXPECT_EQ(items, 1);
}

TEST_F(ConnectionTest, TypedTextChoosesThePortItNamesOrNone) {
    struct Case {
        const char* typed;
        std::uint8_t port;
    };
    auto* selector = dlg->DlgItem<QComboBox>(IDC_PORT);
    for (const Case c : {Case{"COM3", 3}, Case{"com7", 7}, Case{"Com1", 1}, Case{"COM12", 255},
                         Case{"/dev/ttyUSB0", 255}, Case{"select port", 0}}) {
        SCOPED_TRACE(c.typed);
        // No case expects 5, so a port number left over from this start cannot pass for a result.
        selector->setCurrentIndex(5);
        selector->setFocus();
        selector->lineEdit()->selectAll();
        QTest::keyClicks(selector->lineEdit(), c.typed);
        // The window is not shown, so no real focus change can be relied on; the event is sent to
        // the selector directly.
        QFocusEvent lost(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(selector, &lost);
        EXPECT_EQ(dlg->m_byPort, c.port);
        // Case is ignored here, so "com7" may be shown as typed or as the list spells it. The next
        // check then requires the member and the display to agree exactly.
        EXPECT_EQ(dlg->m_strPort.compare(c.typed, Qt::CaseInsensitive), 0) << "what is shown";
        EXPECT_EQ(selector->currentText(), dlg->m_strPort);
    }
}
