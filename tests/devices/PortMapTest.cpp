/*
 * Checks which device path a port name gets and from which source. Each case hands MapPort a name,
 * the command line's map, the saved map and the devices found, then compares path and source. The
 * shared device list is built so that a wrong sort order shows up as a wrong device.
 */
#include "devices/PortMap.h"
#include "FoundDevices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Node order and by-id order are crossed: B has the lower node, A the lower link name. Sorting by
// node would swap COM1 and COM2.
const FoundDevice kAdapterB = Adapter("/dev/ttyUSB0", "/dev/serial/by-id/usb-B_Serial-if00-port0");
const FoundDevice kAdapterA = Adapter("/dev/ttyUSB1", "/dev/serial/by-id/usb-A_Serial-if00-port0");
const FoundDevice kUnlinked = Adapter("/dev/ttyACM0", "");
// As plain text "ttyS10" sorts before "ttyS2", so this pair shows whether the numbers are compared
// as numbers.
const FoundDevice kUart10 = Uart("/dev/ttyS10");
const FoundDevice kUart2 = Uart("/dev/ttyS2");
// Deliberately not in the expected order. It copies the devices, so it must stay below their
// definitions.
const std::vector<FoundDevice> kAll{kUart10, kAdapterB, kUnlinked, kUart2, kAdapterA};

struct MapCase {
    const char* what;
    QString name;
    NamedPaths commandLine;
    NamedPaths saved;
    std::vector<FoundDevice> found;
    // Empty braces in a case stand for a default PortMapping, the result when nothing is mapped.
    PortMapping expected;
};

PortMapping Automatic(const FoundDevice& device) {
    return {device.OpenPath(), MappingSource::Automatic};
}
} // namespace

// With all five devices and no maps, COM1 to COM5 get A, B, ttyACM0, ttyS2 and ttyS10, and COM6
// gets nothing. A named port keeps its place even if its device is missing: with COM1 saved as the
// missing link and only A found, A goes to COM2.
TEST(PortMap, NamesResolveByPrecedenceThenAutomaticOrder) {
    const QString gone = QStringLiteral("/dev/serial/by-id/usb-Gone-if00-port0");
    // clang-format off
    const std::vector<MapCase> cases{
        {"nothing found, nothing mapped", "COM1", {}, {}, {}, {}},
        {"adapters first, by by-id name", "COM1", {}, {}, kAll, Automatic(kAdapterA)},
        {"second adapter", "COM2", {}, {}, kAll, Automatic(kAdapterB)},
        {"an adapter without a by-id link after the linked ones, opened by its node", "COM3",
         {}, {}, kAll, {"/dev/ttyACM0", MappingSource::Automatic}},
        {"then UARTs, ttyS2 before ttyS10", "COM4", {}, {}, kAll, Automatic(kUart2)},
        {"last UART", "COM5", {}, {}, kAll, Automatic(kUart10)},
        {"more names than devices", "COM6", {}, {}, kAll, {}},
        {"the command line wins over the saved map", "COM1",
         {{"COM1", "/dev/given"}}, {{"COM1", "/dev/saved"}}, kAll,
         {"/dev/given", MappingSource::CommandLine}},
        {"the saved map wins over the automatic map", "COM1",
         {}, {{"COM1", "/dev/saved"}}, kAll, {"/dev/saved", MappingSource::Saved}},
        {"a saved device that is missing is not replaced", "COM1",
         {}, {{"COM1", gone}}, {kAdapterA}, {gone, MappingSource::Saved}},
        {"the device present goes to the next free name", "COM2",
         {}, {{"COM1", gone}}, {kAdapterA}, Automatic(kAdapterA)},
        {"a device saved under another name is not offered twice", "COM1",
         {}, {{"COM3", kAdapterA.byId}}, {kAdapterA, kAdapterB}, Automatic(kAdapterB)},
        {"...and the name after it gets nothing", "COM2",
         {}, {{"COM3", kAdapterA.byId}}, {kAdapterA, kAdapterB}, {}},
        {"a device given by its node counts as named", "COM1",
         {{"COM2", "/dev/ttyUSB1"}}, {}, {kAdapterA, kAdapterB}, Automatic(kAdapterB)},
        {"TELNET is never automatic", "TELNET", {}, {}, kAll, {}},
        {"TELNET when saved", "TELNET",
         {}, {{"TELNET", "/dev/pts/7"}}, kAll, {"/dev/pts/7", MappingSource::Saved}},
        {"no port name", "COM0", {}, {}, kAll, {}},
    };
    // clang-format on
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PortMapping got = MapPort(c.name, c.commandLine, c.saved, c.found);
        EXPECT_EQ(got.path, c.expected.path);
        // Compared as text so that a failure prints readable sources.
        EXPECT_EQ(SourceText(got.source), SourceText(c.expected.source));
    }
}
