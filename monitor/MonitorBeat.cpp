/*
 * Plays the beep file from the program's directory and keeps the sound-off choice in m_bSoundOff.
 * PlayBeep does nothing without a player and does not look at that choice itself.
 */
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace {
// Appended to the directory, which keeps its own separator.
constexpr char kBeepFile[] = "/ZELBEEP.wav";
} // namespace

void CMonitorDlg::PlayBeep() {
    if (m_beepPlayer) {
        m_beepPlayer->Play(GetExeDirectory() + QLatin1String(kBeepFile));
    }
}

QString CMonitorDlg::GetExeDirectory() const {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void CMonitorDlg::OnSoundOff() {
    m_bSoundOff = DlgItem<QAbstractButton>(IDC_SOUND_OFF)->isChecked() ? 1 : 0;
}
