/*
 * Shows warning boxes, one kind modal and one free-standing, or passes their text and caption to
 * the hook while one is set.
 */
#include "framework/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxHook& Hook() {
    // Built on first use, so it is ready whatever the order of static initialisation.
    static MessageBoxHook hook;
    return hook;
}

void Show(const QString& text, const QString& caption) {
    if (Hook()) {
        Hook()(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok,
                    QApplication::activeModalWidget());
    box.exec();
}
} // namespace

void AfxMessageBox(const QString& text) {
    Show(text, QCoreApplication::applicationName());
}

void ShowOwnerlessWarning(const QString& text, const QString& caption) {
    if (Hook()) {
        Hook()(text, caption);
        return;
    }
    // Non-modal so the monitor window stays usable while it is shown.
    auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok);
    // No pointer to the box is kept, so it has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void SetMessageBoxHook(MessageBoxHook hook) {
    // Passing an empty hook brings the real boxes back.
    Hook() = std::move(hook);
}
