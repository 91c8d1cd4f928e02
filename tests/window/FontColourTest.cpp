/*
 * Checks fonts and text colours of the window's controls, and the release of those fonts. A table
 * keyed by control id gives the expected metrics and colour; a control absent from it must look
 * like the window itself. Fonts are set up by Create() and dropped by Destroy(), so the tests look
 * at the window after each of these calls.
 */
#include "WindowFixture.h"

#include <QFontMetrics>
#include <QLabel>

#include <map>
#include <optional>

namespace {
struct ReadingStyle {
    int cellHeight;
    int averageWidth;
    std::optional<QColor> colour; // none: the default colour
};

const std::map<int, ReadingStyle> kReadingStyles{
    {1007, {60, 26, QColor(0, 0, 255)}}, {1008, {60, 26, QColor(0, 128, 0)}},
    {1017, {30, 20, QColor(255, 0, 0)}}, {1010, {30, 20, QColor(255, 0, 0)}},
    {1009, {30, 20, QColor(255, 0, 0)}}, {1019, {30, 20, QColor(128, 128, 255)}},
    {1018, {30, 20, QColor(255, 0, 0)}}, {1012, {30, 10, QColor(128, 128, 255)}},
    {1024, {30, 20, std::nullopt}},      {1020, {30, 20, std::nullopt}},
    {1014, {30, 20, std::nullopt}},
};
} // namespace

// Every control of the window: the readings in their sized fonts and colours, everything else
// in the window's own font and the default colours.
TEST_F(WindowTest, FontsAndColoursFollowTheControlId) {
    // Taken before Create(), so the comparison does not depend on anything initialisation does to
    // the palette.
    const QColor defaultText = dlg->palette().color(QPalette::WindowText);
    dlg->Create();
    std::size_t styled = 0;
    for (const QWidget* control :
         dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Controls without an id have an empty object name; -1 is not in the table, so they fall
        // into the default branch.
        const int id = control->objectName().isEmpty() ? -1 : control->objectName().toInt();
        SCOPED_TRACE(testing::Message() << "id " << id);
        const QColor text = control->palette().color(QPalette::WindowText);
        const auto style = kReadingStyles.find(id);
        if (style == kReadingStyles.end()) {
            EXPECT_EQ(control->font(), dlg->font());
            EXPECT_EQ(text, defaultText);
            continue;
        }
        ++styled;
        const QFontMetrics metrics(control->font());
        // Measured metrics are compared rather than requested sizes, so a substituted font of
        // other proportions fails here.
        EXPECT_EQ(metrics.height(), style->second.cellHeight);
        EXPECT_EQ(metrics.averageCharWidth(), style->second.averageWidth);
        EXPECT_EQ(text, style->second.colour.value_or(defaultText));
        // RX STATUS starts in Korean.
        EXPECT_TRUE(metrics.inFont(QChar(0xB300)));
    }
    // The loop passes over ids it does not know, so without this count a styled control missing
    // from the window would go unnoticed.
    EXPECT_EQ(styled, kReadingStyles.size());
    EXPECT_EQ(dlg->font().pointSize(), 12);
    // U+B300 is the first character of RX STATUS's Korean start text.
    EXPECT_TRUE(QFontMetrics(dlg->font()).inFont(QChar(0xB300)));
}

TEST_F(WindowTest, DestructionDeletesTheFontsAndStopsTheTimers) {
    dlg->Create();
    ASSERT_TRUE(dlg->m_fontRx && dlg->m_fontMedium && dlg->m_fontLarge && dlg->m_fontSmall);
    EXPECT_EQ(Item<QLabel>(1014)->font(), *dlg->m_fontRx);
    // TearDown calls Destroy() again afterwards, so a second call must do no harm.
    dlg->Destroy();
    // The font pointers must be null afterwards, not left pointing at deleted fonts.
    EXPECT_FALSE(dlg->m_fontLarge || dlg->m_fontMedium || dlg->m_fontRx || dlg->m_fontSmall);
    EXPECT_FALSE(dlg->IsTimerRunning(TIMER_REFRESH));
}
