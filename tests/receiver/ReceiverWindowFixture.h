#pragma once

#include "CommTestPeer.h"
#include "Pty.h"
#include "framework/MessageBox.h"
#include "monitor/FrameReceiverCore.h"
#include "monitor/MonitorDlg.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>

// Counts the beeps the window asks for instead of playing them, and keeps the last file asked.
struct RecordingBeepPlayer final : BeepPlayer {
    RecordingBeepPlayer(int& plays, QString& lastPath) : count(plays), path(lastPath) {}
    void Play(const QString& file) override {
        ++count;
        path = file;
    }
    int& count;
    QString& path;
};

// A monitor window on the offscreen platform, its COM1 mapped to a pseudo-terminal; warning
// boxes and beeps are recorded, never shown or played.
class ReceiverWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
        PortResolver ports;
        ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(pty.SlavePath()));
        dlg = std::make_unique<CMonitorDlg>(ports,
                                            std::make_unique<RecordingBeepPlayer>(beeps, beepFile));
        dlg->Create();
    }
    void TearDown() override {
        dlg->Destroy();
        dlg.reset();
        SetMessageBoxHook({});
    }

    // One receive batch over bytes already moved into the stream ring (no channel bytes).
    long Batch(std::string_view bytes) {
        for (const char byte : bytes) {
            FrameReceiver::StoreStreamByte(*dlg, static_cast<std::uint8_t>(byte));
        }
        return dlg->OnCommReceive(1, 0);
    }

    // Runs the event loop until the window has taken `count` bytes from the channel.
    bool WaitForChannelBytes(std::uint32_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (CommTestPeer::Tail(dlg->m_comm) < count &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return CommTestPeer::Tail(dlg->m_comm) >= count;
    }

    template <class Widget> Widget* Item(int id) const { return dlg->DlgItem<Widget>(id); }

    Pty pty;
    std::unique_ptr<CMonitorDlg> dlg;
    QStringList boxes;
    int beeps = 0;
    QString beepFile;
};
