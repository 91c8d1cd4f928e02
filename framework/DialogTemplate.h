#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <span>

enum class ControlKind {
    PushButton,
    DefPushButton,
    GroupBox,
    ProgressBar,
    StaticText,
    CheckBox,
    ComboBox,
    Icon
};

// Style bits of a control that change how it looks or behaves.
enum ControlStyle : std::uint32_t {
    StyleNone = 0,
    StyleSunken = 1u << 0,     // sunken (static text) or sunken double edge (group box)
    StyleClientEdge = 1u << 1, // client edge
    StyleVertical = 1u << 2,   // vertical progress bar
    StyleBorder = 1u << 3,     // bordered
    StyleCentred = 1u << 4,    // centred caption or text
    StyleTabStop = 1u << 5,
    StyleLeft = 1u << 6, // left-aligned text
};

inline constexpr int kNoId = -1; // a control that has no id of its own
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

struct ControlSpec {
    int id;
    ControlKind kind;
    const char* caption; // UTF-8; nullptr for none
    int x, y, w, h;      // dialog units
    std::uint32_t style;
};

// The list items a combo box is filled with when the dialog is created.
struct ComboItems {
    int id;
    std::span<const char* const> items; // UTF-8
};

struct DialogTemplate {
    int id;
    const char* caption; // UTF-8
    int width, height;   // dialog units
    int fontPoints;
    std::span<const ControlSpec> controls;
    std::span<const ComboItems> comboItems;
};

// Dialog units become pixels with the base units of the dialog font (9 px across, 16 px down);
// edges are mapped, so adjacent controls stay adjacent.
QRect MapDialogRect(int x, int y, int w, int h);
