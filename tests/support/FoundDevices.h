#pragma once

// Found devices as the enumeration would report them, for tests that set the devices present.

#include "devices/FoundDevice.h"

inline FoundDevice Adapter(const char* node, const char* byId) {
    FoundDevice device;
    device.kind = DeviceKind::Adapter;
    device.node = QString::fromLatin1(node);
    device.byId = QString::fromLatin1(byId);
    return device;
}

inline FoundDevice Uart(const char* node) {
    FoundDevice device;
    device.node = QString::fromLatin1(node);
    return device;
}
