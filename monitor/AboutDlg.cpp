/*
 * Builds the About box from its template and puts the program icon into the labels without text.
 */
#include "monitor/AboutDlg.h"

#include "res/Templates.h"

#include <QIcon>
#include <QLabel>

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : CDialog(AboutDialogTemplate(), parent) {
    for (auto* label : findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            label->setPixmap(icon.pixmap(32, 32));
        }
    }
}
