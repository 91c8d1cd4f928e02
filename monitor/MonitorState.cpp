/*
 * Defines six namespace-scope display counters and flags, all starting at zero.
 */
#include "MonitorState.h"

std::int32_t g_nScaledWave = 0;
std::uint8_t g_nSpinState = 0;
std::uint8_t g_nSpinCount = 0;
std::uint8_t g_bAltColor = 0;
std::uint8_t g_bBlinkOff = 0;
std::uint8_t g_nBlinkCount = 0;
