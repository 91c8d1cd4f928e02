/*
 * Moves values between a dialog's controls and the caller's variables, in the direction m_saving
 * fixes. The exchanges here look the control up by id and cast it, and a missing id or another
 * type of control leaves both sides untouched. When writing, they change a control only if it
 * shows something else, which avoids needless signals and repaints.
 */
#include "framework/DataExchange.h"

#include "framework/Dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

QWidget* DataExchange::Item(int id) const {
    return m_dialog.GetDlgItem(id);
}

void DataExchange::Text(int id, QString& value) {
    QWidget* item = Item(id);
    if (auto* label = qobject_cast<QLabel*>(item)) {
        if (m_saving) {
            value = label->text();
        } else if (label->text() != value) {
            label->setText(value);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        if (m_saving) {
            value = button->text();
        } else if (button->text() != value) {
            button->setText(value);
        }
    }
}

void DataExchange::SelectorText(int id, QString& value) {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    if (combo == nullptr) {
        return;
    }
    if (m_saving) {
        value = combo->currentText();
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        // The first match in list order wins, even over a later exact one: "com1" picks "COM10" if
        // that stands before "COM1".
        if (combo->itemText(index).startsWith(value, Qt::CaseInsensitive)) {
            // The index can be right while the user has typed over the text, and setCurrentIndex
            // does nothing for an unchanged index, so the text is compared and set as well.
            if (combo->currentIndex() != index || combo->currentText() != combo->itemText(index)) {
                combo->setCurrentIndex(index);
                combo->setEditText(combo->itemText(index));
            }
            return;
        }
    }
    if (combo->currentText() != value) {
        combo->setEditText(value);
    }
}

void DataExchange::Check(int id, int& value) {
    auto* button = qobject_cast<QAbstractButton*>(Item(id));
    if (button == nullptr) {
        return;
    }
    if (m_saving) {
        value = button->isChecked() ? 1 : 0;
    } else if (button->isChecked() != (value != 0)) {
        button->setChecked(value != 0);
    }
}
