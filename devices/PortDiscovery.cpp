/*
 * Builds the list of serial devices from Qt's enumeration and adds to each the by-id link that
 * leads to its node. That link also helps to tell adapters from plain UARTs.
 */
#include "devices/PortDiscovery.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

QString ByIdLink(const QString& node, const QString& directory) {
    const QString target = QFileInfo(node).canonicalFilePath();
    // A dangling link has an empty canonical path too, so without this check a missing node would
    // match one.
    if (target.isEmpty()) {
        return {};
    }
    const QFileInfoList links = QDir(directory).entryInfoList(
        QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == target) {
            return link.absoluteFilePath();
        }
    }
    return {};
}

std::vector<FoundDevice> DiscoverPorts(const QString& byIdDirectory) {
    std::vector<FoundDevice> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        FoundDevice device;
        device.node = info.systemLocation();
        device.byId = ByIdLink(device.node, byIdDirectory);
        if (info.hasVendorIdentifier()) {
            device.vendorId = info.vendorIdentifier();
        }
        if (info.hasProductIdentifier()) {
            device.productId = info.productIdentifier();
        }
        device.manufacturer = info.manufacturer();
        device.product = info.description();
        device.serialNumber = info.serialNumber();
        // Needs vendorId and byId filled in first; either one is enough to make an adapter.
        device.kind =
            device.vendorId || !device.byId.isEmpty() ? DeviceKind::Adapter : DeviceKind::Uart;
        found.push_back(std::move(device));
    }
    return found;
}
