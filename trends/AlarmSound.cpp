/*
 * Both setters store their flag and call Update, which compares the wanted state with the repeat
 * timer. A running timer means the tone has already begun, so setting the same state again neither
 * restarts nor doubles it.
 */
#include "trends/AlarmSound.h"

#include "sound/BeepPlayer.h"

#include <utility>

AlarmSound::AlarmSound(BeepPlayer& player, QString path, int repeatMs, QObject* parent)
    : QObject(parent), m_player(player), m_path(std::move(path)) {
    m_repeat.setInterval(repeatMs);
    connect(&m_repeat, &QTimer::timeout, this, [this] { m_player.Play(m_path); });
}

void AlarmSound::SetStanding(bool standing) {
    m_standing = standing;
    Update();
}

void AlarmSound::SetMuted(bool muted) {
    m_muted = muted;
    Update();
}

void AlarmSound::Update() {
    const bool sound = m_standing && !m_muted;
    if (sound && !m_repeat.isActive()) {
        m_player.Play(m_path);
        m_repeat.start();
    } else if (!sound) {
        m_repeat.stop();
    }
}
