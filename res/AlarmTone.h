#pragma once

// The alarm tone's pattern: three pulses of 200 ms, 150 ms of silence between them. The burst is
// repeated by the player (see AlarmSound) while an alarm stands.
inline constexpr int kAlarmPulses = 3;
inline constexpr int kAlarmPulseMs = 200;
inline constexpr int kAlarmSpacingMs = 150;
inline constexpr int kAlarmRampMs = 30; // rise and fall, 15 % of the pulse
inline constexpr double kAlarmToneHz = 523.25;
