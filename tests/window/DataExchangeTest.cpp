/*
 * Checks how the monitor window's member variables and its controls are kept in step.
 * UpdateData(false) writes members into controls and UpdateData(true) reads controls back, while
 * some user actions reach their member at once, without an exchange. Two tables pair control ids
 * with members, so the same loops can set one side and check the other. Each test calls Create()
 * first, since the exchange is checked on an initialised window.
 */
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <array>

namespace {
struct TextBinding {
    int id;
    // A pointer to member, applied to the window as (*dlg).*member, lets one loop reach every
    // bound text.
    QString MonitorState::*member;
    const char* initial; // UTF-8
};

const std::array<TextBinding, 11> kTextBindings{{
    {1007, &MonitorState::m_strSpo2, "---"},
    {1008, &MonitorState::m_strPulseRate, "---"},
    {1009, &MonitorState::m_strWaveGain, "-"},
    {1010, &MonitorState::m_strBeep, ""},
    {1014, &MonitorState::m_strRxStatus, "대기"},
    {1017, &MonitorState::m_strStatus, "---"},
    {1012, &MonitorState::m_strPi, "--.--"},
    {1019, &MonitorState::m_strVersion, "---"},
    {1018, &MonitorState::m_strFlag, "-"},
    {1024, &MonitorState::m_strAverage, "-"},
    {1020, &MonitorState::m_strRrInterval, ""},
}};

struct CheckBinding {
    int id;
    // The flags are ints holding 0 or 1, not bools, so the tests compare them with numbers.
    int MonitorState::*member;
};

const std::array<CheckBinding, 3> kCheckBindings{{
    {1011, &MonitorState::m_bSoundOff},
    {1021, &MonitorState::m_bAutoGainOff},
    {1023, &MonitorState::m_bAutoGainOn},
}};
} // namespace

TEST_F(WindowTest, InitialisationShowsTheStartTexts) {
    dlg->Create();
    // Label and member are both compared with the table, so a start text set on one side only is
    // caught.
    for (const TextBinding& binding : kTextBindings) {
        SCOPED_TRACE(binding.id);
        EXPECT_EQ(Item<QLabel>(binding.id)->text(), QString::fromUtf8(binding.initial));
        EXPECT_EQ((*dlg).*binding.member, QString::fromUtf8(binding.initial));
    }
    for (const CheckBinding& binding : kCheckBindings) {
        EXPECT_FALSE(Item<QCheckBox>(binding.id)->isChecked()) << binding.id;
    }
    const auto* selector = Item<QComboBox>(1013);
    // Item 0 is the prompt, so a COM port's index equals its number.
    EXPECT_EQ(selector->currentIndex(), 1);
    EXPECT_EQ(selector->currentText(), "COM1");
    EXPECT_EQ(dlg->m_strPort, "COM1");
    EXPECT_EQ(dlg->m_byPort, 1);
    // The member must point at the very widget found by id, as later calls through it act on the
    // visible control.
    EXPECT_EQ(dlg->m_cbPort, selector);
    EXPECT_EQ(dlg->m_progressBar, Item<QProgressBar>(1005));
    EXPECT_EQ(dlg->m_progressBar->minimum(), 0);
    EXPECT_EQ(dlg->m_progressBar->maximum(), 10);
    EXPECT_EQ(dlg->m_progressBar->value(), 0);
    EXPECT_EQ(dlg->m_nSpo2, 0xFFFFu);
    EXPECT_EQ(dlg->m_nPulseRate, 0xFFFFu);
    EXPECT_EQ(dlg->m_nTraceX, 20u);
    EXPECT_EQ(dlg->m_nTraceY, 183);
    EXPECT_TRUE(dlg->IsTimerRunning(TIMER_REFRESH));
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_BEAT));
    // The buttons keep their captions: no exchange touches them.
    EXPECT_EQ(Item<QAbstractButton>(1004)->text(), "BAR");
}

TEST_F(WindowTest, ExchangeWritesMembersIntoControlsAndReadsThemBack) {
    dlg->Create();
    // Each text contains its own id, such as w1007, so two bindings swapped by mistake would show.
    // The reading half below uses the prefix r, so values left over from the writing half cannot
    // pass.
    for (const TextBinding& binding : kTextBindings) {
        (*dlg).*binding.member = QStringLiteral("w%1").arg(binding.id);
    }
    for (const CheckBinding& binding : kCheckBindings) {
        (*dlg).*binding.member = 1;
    }
    dlg->m_strPort = "COM4";
    dlg->UpdateData(false);
    for (const TextBinding& binding : kTextBindings) {
        EXPECT_EQ(Item<QLabel>(binding.id)->text(), QStringLiteral("w%1").arg(binding.id));
    }
    for (const CheckBinding& binding : kCheckBindings) {
        EXPECT_TRUE(Item<QCheckBox>(binding.id)->isChecked()) << binding.id;
    }
    EXPECT_EQ(Item<QComboBox>(1013)->currentIndex(), 4);

    for (const TextBinding& binding : kTextBindings) {
        Item<QLabel>(binding.id)->setText(QStringLiteral("r%1").arg(binding.id));
    }
    // The members are still 1 from the writing half, so finding 0 after the exchange proves that
    // the boxes were read.
    for (const CheckBinding& binding : kCheckBindings) {
        Item<QCheckBox>(binding.id)->setChecked(false);
    }
    // This text matches no item and is lower case; the member must receive it exactly as typed,
    // neither completed nor capitalised.
    Item<QComboBox>(1013)->setEditText("com7x");
    dlg->UpdateData(true);
    for (const TextBinding& binding : kTextBindings) {
        EXPECT_EQ((*dlg).*binding.member, QStringLiteral("r%1").arg(binding.id));
    }
    for (const CheckBinding& binding : kCheckBindings) {
        EXPECT_EQ((*dlg).*binding.member, 0) << binding.id;
    }
    EXPECT_EQ(dlg->m_strPort, "com7x");
}

struct SelectorCase {
    const char* port;
    int index; // -1: no item matches
    const char* shown;
};

class SelectorWriteTest : public WindowTest, public ::testing::WithParamInterface<SelectorCase> {};

// The port text is matched against the start of each item without regard to case, and the first
// match wins: "cOm" selects COM1. The item must begin with the text, not the reverse, so "COM12"
// does not select COM1 and is shown as free text.
TEST_P(SelectorWriteTest, SelectsTheFirstItemWithThePrefixOrShowsTheText) {
    dlg->Create();
    auto* selector = Item<QComboBox>(1013);
    const SelectorCase& selectorCase = GetParam();
    dlg->m_strPort = selectorCase.port;
    dlg->UpdateData(false);
    // Without a match only the shown text is checked; the index is left open.
    if (selectorCase.index >= 0) {
        EXPECT_EQ(selector->currentIndex(), selectorCase.index);
    }
    EXPECT_EQ(selector->currentText(), selectorCase.shown);
    // Writing must not alter the member: after "com9" the box shows COM9, but the member still
    // holds "com9".
    EXPECT_EQ(dlg->m_strPort, selectorCase.port);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SelectorWriteTest,
    ::testing::Values(SelectorCase{"COM3", 3, "COM3"}, SelectorCase{"com9", 9, "COM9"},
                      SelectorCase{"cOm", 1, "COM1"}, SelectorCase{"select", 0, "SELECT PORT"},
                      SelectorCase{"", 0, "SELECT PORT"}, SelectorCase{"COM12", -1, "COM12"},
                      SelectorCase{"TELNET", -1, "TELNET"}));

// A user's change of SOUND OFF or of the port survives a later writing exchange; the Auto Gain
// boxes follow their members, which only the module's report sets.
TEST_F(WindowTest, SoundOffClickIsKeptButAutoGainClicksFollowTheirMembers) {
    dlg->Create();
    // All three boxes accept the click at first; the difference shows only at the next writing
    // exchange.
    for (const int id : {1011, 1021, 1023}) {
        QTest::mouseClick(Item<QCheckBox>(id), Qt::LeftButton);
        EXPECT_TRUE(Item<QCheckBox>(id)->isChecked()) << id;
    }
    // The click itself has set the member, with no UpdateData(true) in between. That is why the
    // check mark survives the writing exchange that clears the two Auto Gain boxes, whose members
    // are still 0.
    EXPECT_EQ(dlg->m_bSoundOff, 1);
    dlg->UpdateData(false);
    EXPECT_TRUE(Item<QCheckBox>(1011)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(1021)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(1023)->isChecked());

    // The second click checks the way back, so the member follows the box in both directions.
    QTest::mouseClick(Item<QCheckBox>(1011), Qt::LeftButton);
    EXPECT_EQ(dlg->m_bSoundOff, 0);
    dlg->UpdateData(false);
    EXPECT_FALSE(Item<QCheckBox>(1011)->isChecked());
}

TEST_F(WindowTest, PortChosenByTheUserIsKept) {
    dlg->Create();
    auto* selector = Item<QComboBox>(1013);
    selector->setFocus();
    // The selection starts at COM1, so two steps down reach COM3.
    QTest::keyClick(selector, Qt::Key_Down);
    QTest::keyClick(selector, Qt::Key_Down);
    EXPECT_EQ(dlg->m_strPort, "COM3");
    dlg->UpdateData(false);
    EXPECT_EQ(selector->currentIndex(), 3);

    // Typing goes into the existing text, so COM3 has to be removed first. The member then follows
    // the edits without an exchange, and the writing exchange puts the same text back although no
    // item matches it.
    selector->lineEdit()->clear();
    QTest::keyClicks(selector->lineEdit(), "COM12");
    EXPECT_EQ(dlg->m_strPort, "COM12");
    dlg->UpdateData(false);
    EXPECT_EQ(selector->currentText(), "COM12");
}
