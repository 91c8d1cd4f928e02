#pragma once

#include <QString>

class CDialog;
class QWidget;

// One walk over a dialog's bindings in one direction: controls into members (saving) or
// members into controls.
class DataExchange {
public:
    DataExchange(CDialog& dialog, bool saving) : m_dialog(dialog), m_saving(saving) {}

    // Text of a static text or button.
    void Text(int id, QString& value);
    // Edit text of a combo box. Writing selects the first item that begins with the value
    // (ignoring case), or shows the value as edit text when none does.
    void SelectorText(int id, QString& value);
    // Check state of a check box, 0 or 1.
    void Check(int id, int& value);
    // Attaches the control object to its id; the same in both directions.
    template <class Widget> void Control(int id, Widget*& widget);

private:
    QWidget* Item(int id) const;

    CDialog& m_dialog;
    bool m_saving;
};

template <class Widget> void DataExchange::Control(int id, Widget*& widget) {
    if (widget == nullptr) {
        widget = static_cast<Widget*>(Item(id));
    }
}
