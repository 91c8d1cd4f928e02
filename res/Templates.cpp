/*
 * Holds the layout of the monitor window and the about box as constant tables, together with one
 * resource string. Each table row gives a control's id, kind, text, position, size and style. Two
 * accessors combine the tables with a dialog id, a title and a size, and hand out a reference to
 * one shared template each. Controls that code needs to reach carry an id from the header or a
 * standard one, while frames and fixed labels carry kNoId.
 */
#include "res/Templates.h"

#include <array>

namespace {
// Both static styles centre their text; the sunken one is for the boxed readings such as SPO2 and
// pulse rate, the plain one for text such as the status and version fields.
constexpr std::uint32_t kStatic = StyleCentred;
constexpr std::uint32_t kSunkenStatic = StyleCentred | StyleSunken;
// Given to the buttons, check boxes and the port list, and not to frames or readings. Since row
// order decides tab order, moving such a row changes the way the keyboard goes through the window:
// CLOSE comes before OPEN although it is drawn below it.
constexpr std::uint32_t kTab = StyleTabStop;

// Template order is tab order.
constexpr std::array<ControlSpec, 37> kMonitorControls{{
    {2, ControlKind::PushButton, "EXIT", 448, 315, 69, 25, kTab},
    {kNoId, ControlKind::GroupBox, nullptr, 7, 7, 510, 170, StyleSunken},
    {kNoId, ControlKind::GroupBox, nullptr, 7, 183, 430, 160, StyleClientEdge},
    {IDC_BAR, ControlKind::PushButton, "BAR", 415, 190, 20, 21, kTab},
    {IDC_PROGRESS_BAR, ControlKind::ProgressBar, nullptr, 414, 212, 21, 129,
     StyleVertical | StyleBorder},
    {kNoId, ControlKind::GroupBox, "SPO2", 13, 193, 117, 70, StyleNone},
    {IDC_SPO2, ControlKind::StaticText, "Static", 17, 201, 109, 57, kSunkenStatic},
    {kNoId, ControlKind::GroupBox, "HEARTRATE", 13, 269, 116, 68, StyleNone},
    {IDC_PULSE_RATE, ControlKind::StaticText, "Static", 17, 277, 106, 56, kSunkenStatic},
    {kNoId, ControlKind::GroupBox, "WAVE GAIN", 354, 286, 57, 46, StyleNone},
    {IDC_WAVE_GAIN, ControlKind::StaticText, "Static", 358, 296, 49, 30, kSunkenStatic},
    {kNoId, ControlKind::GroupBox, "SPO2 BEEP", 357, 215, 51, 46, StyleNone},
    {IDC_BEEP, ControlKind::StaticText, "Static", 360, 225, 45, 30, kSunkenStatic},
    {IDC_SOUND_OFF, ControlKind::CheckBox, "SOUND OFF", 355, 199, 53, 11, kTab},
    {IDC_PORT, ControlKind::ComboBox, nullptr, 448, 231, 69, 54, kTab},
    {kNoId, ControlKind::GroupBox, "RX STATUS", 448, 185, 69, 42, StyleNone},
    {IDC_RX_STATUS, ControlKind::StaticText, "Static", 450, 195, 63, 26, kStatic},
    {IDC_CLOSE, ControlKind::PushButton, "CLOSE", 448, 287, 69, 25, kTab},
    {IDC_OPEN, ControlKind::PushButton, "OPEN", 448, 257, 69, 25, kTab},
    {kNoId, ControlKind::GroupBox, "STATUS", 139, 193, 151, 40, StyleNone},
    {IDC_STATUS, ControlKind::StaticText, "Static", 143, 201, 143, 26, kStatic},
    {kNoId, ControlKind::GroupBox, "PI", 299, 231, 51, 46, StyleNone},
    {IDC_PI, ControlKind::StaticText, "Static", 302, 241, 45, 30, kSunkenStatic},
    {kNoId, ControlKind::GroupBox, "FLAG", 300, 285, 51, 46, StyleNone},
    {IDC_FLAG, ControlKind::StaticText, "Static", 303, 295, 45, 30, kSunkenStatic},
    {kNoId, ControlKind::GroupBox, "VERSION", 224, 268, 68, 68, StyleNone},
    {IDC_VERSION, ControlKind::StaticText, "Static", 228, 278, 60, 56, kStatic},
    {IDC_AUTO_GAIN_OFF, ControlKind::CheckBox, "Auto Gain OFF", 295, 199, 57, 11, kTab},
    {IDC_AUTO_GAIN_ON, ControlKind::CheckBox, "Auto Gain ON", 295, 214, 57, 11, kTab},
    {kNoId, ControlKind::GroupBox, "AVERAGE", 140, 236, 39, 28, StyleNone},
    {IDC_AVERAGE, ControlKind::StaticText, "Static", 143, 245, 33, 15, kStatic},
    {IDC_AVG_2, ControlKind::PushButton, "AVG_2", 180, 239, 27, 22, kTab},
    {IDC_AVG_4, ControlKind::PushButton, "AVG_4", 210, 239, 25, 22, kTab},
    {IDC_AVG_8, ControlKind::PushButton, "AVG_8", 237, 239, 25, 22, kTab},
    {IDC_AVG_16, ControlKind::PushButton, "AVG_16", 264, 239, 28, 22, kTab},
    {kNoId, ControlKind::GroupBox, "RR Interval Time", 134, 268, 84, 68, StyleNone},
    {IDC_RR_INTERVAL, ControlKind::StaticText, "Static", 138, 278, 77, 56, kStatic},
}};

// The first entry is a prompt and not a port, which makes the index equal the port number: index 3
// is COM3. Putting an entry in front or reordering them would break that match.
constexpr std::array<const char*, 10> kPortItems{"SELECT PORT", "COM1", "COM2", "COM3", "COM4",
                                                 "COM5",        "COM6", "COM7", "COM8", "COM9"};
// Ties the list to its combo box by control id, so the id here must be the one in the IDC_PORT row
// of the monitor table.
constexpr std::array<ComboItems, 1> kMonitorComboItems{{{IDC_PORT, kPortItems}}};

// Only the button has an id here, the standard OK one; the icon and the two lines of text are
// fixed.
constexpr std::array<ControlSpec, 4> kAboutControls{{
    {kNoId, ControlKind::Icon, nullptr, 11, 17, 20, 21, StyleNone},
    {kNoId, ControlKind::StaticText, "ORTEVA DAZI 버전 1.0", 40, 10, 119, 8, StyleLeft},
    {kNoId, ControlKind::StaticText, "Pulse oximetry monitor", 40, 25, 119, 8, StyleLeft},
    {kIdOk, ControlKind::DefPushButton, "확인", 178, 7, 50, 14, kTab},
}};
} // namespace

const DialogTemplate& MonitorDialogTemplate() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The size leaves a margin of 7 beyond the outermost controls: 448 + 69 + 7 = 524
    // across and 183 + 160 + 7 = 350 down. A control moved past those edges needs a larger size
    // here.
    static const DialogTemplate tmpl{IDD_MONITOR_DIALOG, "ORTEVA DAZI(Ver 1.00)", 524, 350, 12,
                                     kMonitorControls,   kMonitorComboItems};
    return tmpl;
}

const DialogTemplate& AboutDialogTemplate() {
    // The same margin of 7 applies across: the button ends at 178 + 50 = 228, and 228 + 7 = 235.
    // The empty last member says that this dialog has no combo box to fill.
    static const DialogTemplate tmpl{
        IDD_ABOUTBOX, "ORTEVA DAZI 정보", 235, 55, 9, kAboutControls, {}};
    return tmpl;
}

QString LoadResourceString(int id) {
    if (id == IDS_ABOUTBOX) {
        // The text holds Korean characters, so its bytes are decoded as UTF-8. The ampersand marks
        // A as the mnemonic when the text serves as a menu label.
        return QString::fromUtf8("PAVLEX 정보(&A)...");
    }
    // A null QString, for which isEmpty() is true, so a caller can tell an unknown id without a
    // separate flag.
    return {};
}
