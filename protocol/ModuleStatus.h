#pragma once

#include <cstdint>
#include <string_view>

namespace protocol {

// What the module's status byte says, in the order its bits are looked at.
enum class ModuleStatus { SensorOff, FingerOff, Moving, NoPulse, Searching, Normal };

ModuleStatus StatusOf(std::uint8_t status);
// The monitor's text for it: "Sensor open", "Finger open", "Moving err", ...
std::string_view StatusText(ModuleStatus status);

} // namespace protocol
