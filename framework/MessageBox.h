#pragma once

#include <QString>

#include <functional>

class QWidget;

// The application's warning box with an OK button, captioned with the application's name.
void AfxMessageBox(const QString& text);

// A box with its own caption and no owner (the serial reader's error box).
void ShowOwnerlessWarning(const QString& text, const QString& caption);

// Tests install a hook that receives every box's text and caption instead of a modal box.
using MessageBoxHook = std::function<void(const QString& text, const QString& caption)>;
void SetMessageBoxHook(MessageBoxHook hook);
