/*
 * Holds one voice of the shared AlsaOutput from construction to destruction and passes it the
 * sound paths.
 */
#include "sound/AlsaBeepPlayer.h"

#include <utility>

AlsaBeepPlayer::AlsaBeepPlayer(std::function<void()> missingFileSound)
    : m_output(AlsaOutput::Shared()), m_voice(m_output->AddVoice(std::move(missingFileSound))) {}

AlsaBeepPlayer::~AlsaBeepPlayer() {
    m_output->RemoveVoice(m_voice);
}

void AlsaBeepPlayer::Play(const QString& path) {
    m_output->Play(m_voice, path);
}
