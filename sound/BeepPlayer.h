#pragma once

#include <QString>

// Plays a sound file without blocking the caller. A request made while an earlier beep of the
// player still plays is dropped.
class BeepPlayer {
public:
    virtual ~BeepPlayer() = default;
    virtual void Play(const QString& path) = 0;
};
