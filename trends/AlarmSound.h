#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class BeepPlayer;

// The alarm tone's file, made at build time and installed beside the monitor.
inline constexpr char kAlarmSoundFile[] = "ALARM.wav";
// From the start of one burst to the start of the next.
inline constexpr int kAlarmRepeatMs = 5000;

// Sounds the alarm tone while an alarm stands and the sound is not muted: one burst at once,
// then one every repeat interval. Clearing or muting stops the repetition at once; a burst
// already playing plays to its end. Only asks the player, which never blocks.
class AlarmSound : public QObject {
    Q_OBJECT

public:
    AlarmSound(BeepPlayer& player, QString path, int repeatMs = kAlarmRepeatMs,
               QObject* parent = nullptr);

    void SetStanding(bool standing);
    void SetMuted(bool muted);
    bool Muted() const { return m_muted; }

private:
    void Update();

    BeepPlayer& m_player;
    const QString m_path;
    QTimer m_repeat;
    bool m_standing = false;
    bool m_muted = false;
};
