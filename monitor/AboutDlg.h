#pragma once

#include "framework/Dialog.h"

// The About box: icon, program name and version, OK.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};
