/*
 * Builds the text of --list-ports from two tables of strings, one row for each port and one for
 * each device found, both laid out by Columns. The devices are looked up once, and the ports are
 * mapped from that same list, so the two tables agree.
 */
#include "app/PortTable.h"

#include "devices/PortNames.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {
// Rows under a header, each column as wide as its widest cell.
QString Columns(const std::vector<QStringList>& rows) {
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Only ever grows, so rows may differ in length; a new column starts at width 0.
        widths.resize(std::max(widths.size(), static_cast<std::size_t>(row.size())));
        for (qsizetype i = 0; i < row.size(); ++i) {
            widths[static_cast<std::size_t>(i)] =
                std::max(widths[static_cast<std::size_t>(i)], row[i].size());
        }
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Pads to the column's width plus two: a widest cell of 4 characters makes a column of
            // 6. The last cell needs no padding.
            line += i + 1 == row.size()
                        ? row[i]
                        : row[i].leftJustified(widths[static_cast<std::size_t>(i)] + 2);
        }
        text += line.trimmed() + u'\n';
    }
    return text;
}

// Keeps cells from being empty. In the first column an empty cell would be all padding, which
// trimmed() removes, shifting the rest of the row to the left.
QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}
} // namespace

QString PortTable(const PortResolver& ports) {
    const std::vector<FoundDevice> found = AutomaticOrder(ports.FindDevices());
    const NamedPaths commandLine = ports.CommandLineMappings();
    const NamedPaths saved = ports.SavedMappings();

    std::vector<QStringList> names{
        {QStringLiteral("PORT"), QStringLiteral("DEVICE"), QStringLiteral("FROM")}};
    for (int port = 1; port <= kSelectorPorts; ++port) {
        const QString name = LogicalName(static_cast<std::uint8_t>(port));
        // A port that nothing maps to still gets its row, with a dash for the device.
        const PortMapping mapping = MapPort(name, commandLine, saved, found);
        names.push_back({name, OrDash(mapping.path), SourceText(mapping.source)});
    }

    std::vector<QStringList> devices{{QStringLiteral("BY-ID PATH"), QStringLiteral("NODE"),
                                      QStringLiteral("VID:PID"), QStringLiteral("MANUFACTURER"),
                                      QStringLiteral("PRODUCT"), QStringLiteral("SERIAL")}};
    for (const FoundDevice& device : found) {
        devices.push_back({OrDash(device.byId), device.node, OrDash(device.UsbId()),
                           OrDash(device.manufacturer), OrDash(device.product),
                           OrDash(device.serialNumber)});
    }
    QString text = Columns(names) + u'\n';
    // Without devices that table would be a bare header, so a sentence takes its place.
    text += found.empty() ? QStringLiteral("No serial devices found.\n")
                          : QStringLiteral("Devices found:\n") + Columns(devices);
    return text;
}
