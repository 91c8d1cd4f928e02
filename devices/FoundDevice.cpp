/*
 * Writes both USB ids as four hex digits, padded with zeros, or nothing.
 */
#include "devices/FoundDevice.h"

QString FoundDevice::UsbId() const {
    if (!vendorId || !productId) {
        return {};
    }
    return QStringLiteral("%1:%2")
        .arg(*vendorId, 4, 16, QLatin1Char('0'))
        .arg(*productId, 4, 16, QLatin1Char('0'));
}
