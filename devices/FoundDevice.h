#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the system reports as a USB or ACM adapter (it has a USB identity or a by-id link) or as
// a platform UART with hardware behind it.
enum class DeviceKind { Adapter, Uart };

// One serial device found on the system.
struct FoundDevice {
    DeviceKind kind = DeviceKind::Uart;
    QString node; // kernel node, e.g. /dev/ttyUSB0
    QString byId; // stable /dev/serial/by-id/... link to the node; empty when there is none
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    QString manufacturer;
    QString product;
    QString serialNumber;

    // The path the monitor opens: the by-id link where there is one, since it survives a replug
    // that gives the adapter another node.
    QString OpenPath() const { return byId.isEmpty() ? node : byId; }
    // "0403:6001", or empty without a USB identity.
    QString UsbId() const;
};
