#pragma once

#include "protocol/LineSettings.h"

namespace protocol {

// The link watchdog's tick on `state` (members m_nIdleTicks and m_nLinkLost, both 0 after a
// frame): counts a refresh tick without a frame and returns true at the tick that finds the link
// lost, the one after kIdleTicksSilent; the caller then latches m_nLinkLost. Nothing happens
// while it is latched.
template <class State> bool IdleTickFindsLinkLost(State& state) {
    if (state.m_nLinkLost != 0) {
        return false;
    }
    if (state.m_nIdleTicks < kIdleTicksSilent) {
        ++state.m_nIdleTicks;
        return false;
    }
    return true;
}

} // namespace protocol
