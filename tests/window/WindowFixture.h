#pragma once

#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A monitor window on the offscreen platform; warning boxes are captured, never shown.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
        dlg = std::make_unique<CMonitorDlg>();
    }
    void TearDown() override {
        dlg->Destroy();
        dlg.reset();
        SetMessageBoxHook({});
    }

    template <class Widget> Widget* Item(int id) const { return dlg->DlgItem<Widget>(id); }

    std::unique_ptr<CMonitorDlg> dlg;
    QStringList boxes;
};
