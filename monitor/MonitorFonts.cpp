/*
 * Gives the reading controls their fonts and text colours from two tables keyed by control id.
 * CreateFonts fills the four font members first and then walks the font table, so AssignFont finds
 * each listed font present. ApplyTextColours works apart from that, through the controls'
 * palettes. An id without a control is skipped in both.
 */
#include "monitor/MonitorDlg.h"

#include "framework/FontFaces.h"
#include "res/Templates.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <array>

namespace {
struct FontSize {
    int cellHeight;
    int averageWidth;
};

constexpr FontSize kLargeSize{60, 26};
constexpr FontSize kMediumSize{30, 20};
constexpr FontSize kSmallSize{30, 10};

// Names the font by member pointer, so the table can be a compile-time constant while the font
// itself is looked up in the window when it is assigned.
struct FontAssignment {
    int id;
    std::optional<QFont> CMonitorDlg::*font;
};

// RX STATUS gets its own font later in the initialisation, after the first start texts.
constexpr std::array<FontAssignment, 10> kFontAssignments{{
    {IDC_SPO2, &CMonitorDlg::m_fontLarge},
    {IDC_PULSE_RATE, &CMonitorDlg::m_fontLarge},
    {IDC_STATUS, &CMonitorDlg::m_fontMedium},
    {IDC_BEEP, &CMonitorDlg::m_fontMedium},
    {IDC_WAVE_GAIN, &CMonitorDlg::m_fontMedium},
    {IDC_VERSION, &CMonitorDlg::m_fontMedium},
    {IDC_FLAG, &CMonitorDlg::m_fontMedium},
    {IDC_PI, &CMonitorDlg::m_fontSmall},
    {IDC_AVERAGE, &CMonitorDlg::m_fontMedium},
    {IDC_RR_INTERVAL, &CMonitorDlg::m_fontMedium},
}};

struct TextColour {
    int id;
    QColor colour;
};

// IDC_AVERAGE and IDC_RR_INTERVAL have a font above but no entry here, so this table leaves their
// text colour alone.
const std::array<TextColour, 8> kTextColours{{
    {IDC_SPO2, QColor(0, 0, 255)},
    {IDC_PULSE_RATE, QColor(0, 128, 0)},
    {IDC_STATUS, QColor(255, 0, 0)},
    {IDC_BEEP, QColor(255, 0, 0)},
    {IDC_WAVE_GAIN, QColor(255, 0, 0)},
    {IDC_VERSION, QColor(128, 128, 255)},
    {IDC_FLAG, QColor(255, 0, 0)},
    {IDC_PI, QColor(128, 128, 255)},
}};

QFont ReadingFont(const FontSize& size) {
    return CreateCellFont(HangulFace(), size.cellHeight, size.averageWidth);
}
} // namespace

void CMonitorDlg::CreateFonts() {
    m_fontLarge = ReadingFont(kLargeSize);
    m_fontMedium = ReadingFont(kMediumSize);
    m_fontRx = ReadingFont(kMediumSize);
    m_fontSmall = ReadingFont(kSmallSize);
    for (const FontAssignment& assignment : kFontAssignments) {
        AssignFont(assignment.id, this->*assignment.font);
    }
}

void CMonitorDlg::AssignFont(int id, const std::optional<QFont>& font) {
    if (QWidget* control = GetDlgItem(id)) {
        // A control given no font draws in the platform's default font.
        control->setFont(font.value_or(QFont()));
    }
}

// The colours depend on the control id alone; the palette keeps them for every repaint.
void CMonitorDlg::ApplyTextColours() {
    for (const TextColour& text : kTextColours) {
        if (QWidget* control = GetDlgItem(text.id)) {
            // Changes a copy of the control's own palette, so its other colour roles stay as they
            // were.
            QPalette palette = control->palette();
            palette.setColor(QPalette::WindowText, text.colour);
            control->setPalette(palette);
        }
    }
}

// Empties the members; setFont gave each control its own copy. An AssignFont from them after this
// falls back to the default font.
void CMonitorDlg::DeleteFonts() {
    m_fontLarge.reset();
    m_fontMedium.reset();
    m_fontRx.reset();
    m_fontSmall.reset();
}
