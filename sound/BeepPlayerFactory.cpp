/*
 * Hands the caller an AlsaBeepPlayer to own, behind the BeepPlayer interface.
 */
#include "sound/BeepPlayerFactory.h"

#include "sound/AlsaBeepPlayer.h"

#include <utility>

std::unique_ptr<BeepPlayer> MakeBeepPlayer(std::function<void()> missingFileSound) {
    return std::make_unique<AlsaBeepPlayer>(std::move(missingFileSound));
}
