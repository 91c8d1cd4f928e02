/*
 * Compares the freshly constructed monitor window with a table of expected controls: class,
 * caption, id and pixel rectangle. Controls are matched by position, so the table's order is
 * itself part of the check. Further tests walk the focus chain and list the port selector's items.
 * None of them calls Create(), so all of this must already be in place after the constructor.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <array>

namespace {
// Marks controls that have no id of their own, here the group boxes; they are expected to have an
// empty object name.
constexpr int kNone = -1;

struct ExpectedControl {
    int id;
    const char* className;
    const char* caption; // UTF-8; "" for none
    QRect pixels;
};

// Template 102 in template order, with its dialog units mapped to client pixels by hand.
const std::array<ExpectedControl, 37> kLayout{{
    {2, "QPushButton", "EXIT", {1008, 630, 155, 50}},
    {kNone, "QGroupBox", "", {16, 14, 1147, 340}},
    {kNone, "QGroupBox", "", {16, 366, 967, 320}},
    {1004, "QPushButton", "BAR", {934, 380, 45, 42}},
    {1005, "QProgressBar", "", {932, 424, 47, 258}},
    {kNone, "QGroupBox", "SPO2", {29, 386, 264, 140}},
    {1007, "QLabel", "Static", {38, 402, 246, 114}},
    {kNone, "QGroupBox", "HEARTRATE", {29, 538, 261, 136}},
    {1008, "QLabel", "Static", {38, 554, 239, 112}},
    {kNone, "QGroupBox", "WAVE GAIN", {797, 572, 128, 92}},
    {1009, "QLabel", "Static", {806, 592, 110, 60}},
    {kNone, "QGroupBox", "SPO2 BEEP", {803, 430, 115, 92}},
    {1010, "QLabel", "Static", {810, 450, 101, 60}},
    {1011, "QCheckBox", "SOUND OFF", {799, 398, 119, 22}},
    {1013, "QComboBox", "", {1008, 462, 155, 108}},
    {kNone, "QGroupBox", "RX STATUS", {1008, 370, 155, 84}},
    {1014, "QLabel", "Static", {1013, 390, 141, 52}},
    {1015, "QPushButton", "CLOSE", {1008, 574, 155, 50}},
    {1016, "QPushButton", "OPEN", {1008, 514, 155, 50}},
    {kNone, "QGroupBox", "STATUS", {313, 386, 340, 80}},
    {1017, "QLabel", "Static", {322, 402, 322, 52}},
    {kNone, "QGroupBox", "PI", {673, 462, 115, 92}},
    {1012, "QLabel", "Static", {680, 482, 101, 60}},
    {kNone, "QGroupBox", "FLAG", {675, 570, 115, 92}},
    {1018, "QLabel", "Static", {682, 590, 101, 60}},
    {kNone, "QGroupBox", "VERSION", {504, 536, 153, 136}},
    {1019, "QLabel", "Static", {513, 556, 135, 112}},
    {1021, "QCheckBox", "Auto Gain OFF", {664, 398, 128, 22}},
    {1023, "QCheckBox", "Auto Gain ON", {664, 428, 128, 22}},
    {kNone, "QGroupBox", "AVERAGE", {315, 472, 88, 56}},
    {1024, "QLabel", "Static", {322, 490, 74, 30}},
    {1026, "QPushButton", "AVG_2", {405, 478, 61, 44}},
    {1027, "QPushButton", "AVG_4", {473, 478, 56, 44}},
    {1028, "QPushButton", "AVG_8", {533, 478, 57, 44}},
    {1029, "QPushButton", "AVG_16", {594, 478, 63, 44}},
    {kNone, "QGroupBox", "RR Interval Time", {302, 536, 189, 136}},
    {1020, "QLabel", "Static", {311, 556, 173, 112}},
}};

// Push buttons and check boxes share the QAbstractButton branch. Kinds without a caption, such as
// the progress bar and the combo box, give an empty string, which equals the table's "".
QString Caption(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    return {};
}

// Only direct children count: the selector's inner line edit is a widget too and would otherwise
// shift the rows.
QList<QWidget*> Controls(const QWidget& dialog) {
    return dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

// Every control of the freshly built window, in creation order, against the template.
TEST_F(WindowTest, HoldsEveryControlOfTheTemplateInOrder) {
    EXPECT_EQ(dlg->size(), QSize(1179, 700));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, so the fixed
    // pixel positions stay valid.
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("ORTEVA DAZI(Ver 1.00)"));

    const QList<QWidget*> controls = Controls(*dlg);
    // A fatal check, because the loop below indexes the list by table row and would run past the
    // end of a shorter one.
    ASSERT_EQ(controls.size(), static_cast<qsizetype>(kLayout.size()));
    for (std::size_t row = 0; row < kLayout.size(); ++row) {
        const ExpectedControl& expected = kLayout[row];
        const QWidget* control = controls[static_cast<qsizetype>(row)];
        SCOPED_TRACE(testing::Message() << "row " << row + 1 << ", id " << expected.id);
        // The exact class name is compared, so a subclass with its own meta-object fails even
        // though a cast to the base would succeed.
        EXPECT_STREQ(control->metaObject()->className(), expected.className);
        EXPECT_EQ(Caption(control), QString::fromUtf8(expected.caption));
        if (expected.id == kNone) {
            EXPECT_TRUE(control->objectName().isEmpty());
        } else {
            EXPECT_EQ(control->objectName(), QString::number(expected.id));
            // Lookup by id must lead to the same widget as the position does, which also exposes
            // an id used twice.
            EXPECT_EQ(dlg->GetDlgItem(expected.id), control);
        }
        // A copy, since the table is constant and the combo box needs another height.
        QRect pixels = expected.pixels;
        // For the selector only the height is replaced: its entry {1008, 462, 155, 108} keeps
        // position and width, while 108 gives way to the height the closed box asks for.
        if (qobject_cast<const QComboBox*>(control) != nullptr) {
            // The template's height includes the drop-down list.
            pixels.setHeight(control->sizeHint().height());
        }
        EXPECT_EQ(control->geometry(), pixels);
    }
    // These two numbers fall inside the range of used ids but belong to no control, so the lookup
    // must return null.
    EXPECT_EQ(dlg->GetDlgItem(1022), nullptr);
    EXPECT_EQ(dlg->GetDlgItem(1025), nullptr);
}

TEST_F(WindowTest, TabOrderFollowsTheTemplate) {
    QList<int> tabStops;
    // The focus chain is a ring through all the window's widgets, so the walk ends when it comes
    // back to the window.
    for (QWidget* widget = dlg->nextInFocusChain(); widget != dlg.get();
         widget = widget->nextInFocusChain()) {
        // The chain also holds labels, group boxes and the selector's inner widgets. The parent
        // test drops the inner ones, and the policy test drops those the Tab key does not stop at.
        if (widget->parentWidget() == dlg.get() && (widget->focusPolicy() & Qt::TabFocus)) {
            tabStops << widget->objectName().toInt();
        }
    }
    // The order is that of the table, not of the screen: CLOSE (1015) comes before OPEN (1016)
    // although it sits lower, at y 574 against 514.
    const QList<int> expected{2, 1004, 1011, 1013, 1015, 1016, 1021, 1023, 1026, 1027, 1028, 1029};
    EXPECT_EQ(tabStops, expected);
}

TEST_F(WindowTest, SelectorOffersThePromptAndNinePorts) {
    const auto* selector = Item<QComboBox>(1013);
    QStringList items;
    for (int index = 0; index < selector->count(); ++index) {
        items << selector->itemText(index);
    }
    // With the prompt at index 0, COM1 to COM9 sit at indices 1 to 9, which the exchange tests
    // rely on.
    const QStringList expected{"SELECT PORT", "COM1", "COM2", "COM3", "COM4",
                               "COM5",        "COM6", "COM7", "COM8", "COM9"};
    EXPECT_EQ(items, expected);
    // Being editable lets the box show a port outside the list, such as COM12.
    EXPECT_TRUE(selector->isEditable());
}
