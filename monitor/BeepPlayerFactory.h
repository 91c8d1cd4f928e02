#pragma once

#include "BeepPlayer.h"

#include <memory>

// The player the monitor uses: the sound system's default device.
std::unique_ptr<BeepPlayer> MakeBeepPlayer();
