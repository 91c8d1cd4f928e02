#pragma once

#include "sound/BeepPlayer.h"

#include <functional>
#include <memory>

// The player the monitor uses: the sound system's default device. `missingFileSound` stands in
// for a sound file that cannot be read.
std::unique_ptr<BeepPlayer> MakeBeepPlayer(std::function<void()> missingFileSound);
