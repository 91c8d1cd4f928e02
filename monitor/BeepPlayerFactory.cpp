/*
 * Makes the ALSA player, with the application's beep as its fallback.
 */
#include "BeepPlayerFactory.h"

#include "AlsaBeepPlayer.h"

#include <QApplication>

std::unique_ptr<BeepPlayer> MakeBeepPlayer() {
    return std::make_unique<AlsaBeepPlayer>(&QApplication::beep);
}
