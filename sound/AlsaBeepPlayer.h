#pragma once

#include "sound/AlsaOutput.h"
#include "sound/BeepPlayer.h"

#include <functional>
#include <memory>

// Plays a sound file on the program's ALSA output (see AlsaOutput), which every player of the
// program shares. A request made while the player's previous sound still plays is dropped; a
// file that cannot be read gives `missingFileSound` instead, run on the event thread.
// Destroying the player cuts its sound short and returns at once.
class AlsaBeepPlayer : public BeepPlayer {
public:
    explicit AlsaBeepPlayer(std::function<void()> missingFileSound);
    ~AlsaBeepPlayer() override;
    AlsaBeepPlayer(const AlsaBeepPlayer&) = delete;
    AlsaBeepPlayer& operator=(const AlsaBeepPlayer&) = delete;

    void Play(const QString& path) override;

private:
    const std::shared_ptr<AlsaOutput> m_output;
    const AlsaOutput::Voice m_voice;
};
