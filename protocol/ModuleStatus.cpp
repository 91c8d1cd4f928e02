/*
 * Reduces the status byte's bits to one state and gives that state its display text. Several bits
 * can be set at once, so the order of the tests decides which one wins.
 */
#include "protocol/ModuleStatus.h"

#include "protocol/FrameLayout.h"

namespace protocol {

// The first two bits report trouble when clear, the others when set. For 0x11 the sensor bit is
// set and the finger bit clear, so the result is FingerOff although the moving bit is set too.
ModuleStatus StatusOf(std::uint8_t status) {
    if ((status & kStatusSensorOk) == 0) {
        return ModuleStatus::SensorOff;
    }
    if ((status & kStatusFingerOk) == 0) {
        return ModuleStatus::FingerOff;
    }
    if ((status & kStatusMoving) != 0) {
        return ModuleStatus::Moving;
    }
    if ((status & kStatusNoPulse) != 0) {
        return ModuleStatus::NoPulse;
    }
    if ((status & kStatusSearching) != 0) {
        return ModuleStatus::Searching;
    }
    return ModuleStatus::Normal;
}

std::string_view StatusText(ModuleStatus status) {
    switch (status) {
    case ModuleStatus::SensorOff:
        return "Sensor open";
    case ModuleStatus::FingerOff:
        return "Finger open";
    case ModuleStatus::Moving:
        return "Moving err";
    case ModuleStatus::NoPulse:
        return "Not Pulse";
    case ModuleStatus::Searching:
        return "Searching..";
    case ModuleStatus::Normal:
        break;
    }
    return "Normal";
}

} // namespace protocol
