/*
 * Checks how a port number becomes a device path, how command line arguments are read, and how the
 * finished program answers on its output streams. Most resolver tests replace the search for
 * devices with a list of their own, so the ports of the machine they run on do not matter. The
 * parser is called directly with stderr captured, while the program tests start the executable and
 * look at its output and exit status. Both compare against the same usage line.
 */
#include "CommTestSupport.h"
#include "FoundDevices.h"
#include "app/CommandLine.h"
#include "devices/PortResolver.h"
#include "version/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {
// The pieces join into one line without a newline. The parser test compares it character by
// character, so a new option must be added here too.
constexpr const char* kUsageLine =
    "usage: orteva-dazi [--device NAME=PATH]... [--no-reconnect] [--list-ports] [--record DIR] "
    "[--publish URL [--password-file F] [--station NAME] [--module NAME] [--ca-file F]] "
    "[--help] [--version]";

struct NameCase {
    std::uint8_t port;
    const char* logicalName;
};

// Counts the lines of a text, a last line without its newline included.
long Lines(const std::string& text) {
    // "a\nb" counts 1 + 1 = 2, "a\n" counts 1 and an empty text 0. The test for empty comes first
    // because back() must not be called on an empty string.
    return std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
}

// A resolver that finds the given devices instead of the system's.
PortResolver WithDevices(std::shared_ptr<std::vector<FoundDevice>> found) {
    PortResolver ports;
    // The finder shares the list with the caller and copies it at each call, so devices added to
    // the list later are found by the next lookup.
    ports.SetDeviceFinder([found = std::move(found)] { return *found; });
    return ports;
}

} // namespace

TEST(PortNames, NumbersGiveComNamesAndTelnetAndNothingWithoutADevice) {
    const PortResolver ports = WithDevices(std::make_shared<std::vector<FoundDevice>>());
    // 200 and 201 lie on either side of the border: 200 is still a COM name, while 201 and 255
    // both become TELNET.
    for (const NameCase& c : {NameCase{1, "COM1"}, NameCase{9, "COM9"}, NameCase{200, "COM200"},
                              NameCase{201, "TELNET"}, NameCase{255, "TELNET"}}) {
        SCOPED_TRACE(int(c.port));
        EXPECT_EQ(PortResolver::LogicalName(c.port), QString::fromLatin1(c.logicalName));
        EXPECT_EQ(ports.DevicePath(c.port), std::nullopt);
    }
}

TEST(PortNames, AMappingWinsForItsNameOnlyAndOnce) {
    PortResolver ports = WithDevices(std::make_shared<std::vector<FoundDevice>>());
    // The name is given in lower case and still answers for port 1, so names are matched without
    // regard to case.
    ASSERT_TRUE(ports.AddMapping(QStringLiteral("com1=/dev/ttyUSB0")));
    ASSERT_TRUE(ports.AddMapping(QStringLiteral("TELNET=/dev/pts/7")));
    EXPECT_EQ(ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ports.DevicePath(2), std::nullopt);
    // Ports 201 and 255 share the one name TELNET, so a single mapping serves both.
    EXPECT_EQ(ports.DevicePath(201), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(ports.DevicePath(255), QStringLiteral("/dev/pts/7"));
    // A second mapping of a name is refused; the first stays.
    EXPECT_FALSE(ports.AddMapping(QStringLiteral("COM1=/dev/ttyACM0")));
    EXPECT_EQ(ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
}

TEST(PortNames, EachOpenResolvesWithTheDevicesAndSavedMapOfThatMoment) {
    auto found = std::make_shared<std::vector<FoundDevice>>();
    PortResolver ports = WithDevices(found);
    // Copied before any device or saved map exists, so whatever this copy finds later must come
    // through state it shares with the original.
    const PortResolver channelCopy = ports; // the channel keeps a copy
    // Without a device or mapping the result is a default PortMapping.
    EXPECT_EQ(channelCopy.Mapping(QStringLiteral("COM1")), PortMapping{});

    // An adapter plugged in after the start is COM1 at the next open.
    found->push_back(Adapter("/dev/ttyUSB0", "/dev/serial/by-id/usb-A-if00-port0"));
    // The adapter is reported by its by-id path and not as /dev/ttyUSB0.
    EXPECT_EQ(channelCopy.Mapping(QStringLiteral("COM1")),
              (PortMapping{QStringLiteral("/dev/serial/by-id/usb-A-if00-port0"),
                           MappingSource::Automatic}));

    // A saved map set on one copy reaches the other.
    ports.SetSavedMappings({{QStringLiteral("COM1"), QStringLiteral("/dev/ttyS4")}});
    EXPECT_EQ(channelCopy.Mapping(QStringLiteral("COM1")),
              (PortMapping{QStringLiteral("/dev/ttyS4"), MappingSource::Saved}));
    // The saved path now holds COM1, so the adapter, found automatically, moves on to the next
    // name, COM2.
    EXPECT_EQ(channelCopy.DevicePath(2), QStringLiteral("/dev/serial/by-id/usb-A-if00-port0"));
}

TEST(PortNames, MalformedMappingsAreRefused) {
    PortResolver ports;
    // COM0 and COM201 lie just outside the range 1 to 200. COM01 shows that a leading zero is not
    // accepted as another spelling of COM1, and an empty name or an empty path is refused as well.
    for (const char* argument : {"", "COM1", "COM1=", "=/dev/ttyS0", "COM0=/dev/x", "COM201=/dev/x",
                                 "COM01=/dev/x", "LPT1=/dev/x", "COMX=/dev/x"}) {
        EXPECT_FALSE(ports.AddMapping(QString::fromLatin1(argument))) << argument;
    }
}

TEST(CommandLine, DeviceOptionsBecomeMappings) {
    StderrCapture err;
    // The option is given in both forms. In the second, the first equals sign ends the option's
    // name and the next one ends the port's name.
    const CommandLine line = ParseCommandLine(
        {QStringLiteral("orteva-dazi"), QStringLiteral("--device"),
         QStringLiteral("COM1=/dev/ttyUSB0"), QStringLiteral("--device=COM2=/dev/ttyUSB1")});
    // No exit code means the program should go on and start; a value means it should stop with
    // that status.
    EXPECT_FALSE(line.exitCode.has_value());
    EXPECT_EQ(line.ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(line.ports.DevicePath(2), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_FALSE(line.listPorts);
    EXPECT_FALSE(line.noReconnect);
    EXPECT_TRUE(err.Text().empty());

    const CommandLine flags =
        ParseCommandLine({QStringLiteral("orteva-dazi"), QStringLiteral("--no-reconnect"),
                          QStringLiteral("--list-ports")});
    EXPECT_FALSE(flags.exitCode.has_value());
    EXPECT_TRUE(flags.listPorts);
    EXPECT_TRUE(flags.noReconnect);
}

TEST(CommandLine, ABadArgumentStopsWithItsReasonTheUsageLineAndStatusTwo) {
    // The arguments leave out the program name, which the loop puts in front. In the "-bogus" case
    // "offscreen" has to be taken as the value of "-platform", or it would be reported first as an
    // unknown argument.
    const struct {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {{QStringLiteral("--device"), QStringLiteral("COM1")},
         "--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got 'COM1'"},
        {{QStringLiteral("--device")}, "missing value for --device"},
        {{QStringLiteral("--device=FOO=/dev/x")},
         "--device wants NAME=PATH, NAME COM1..COM200 or TELNET; got 'FOO=/dev/x'"},
        {{QStringLiteral("--device"), QStringLiteral("COM1=/dev/a"),
          QStringLiteral("--device=com1=/dev/b")},
         "--device given twice for COM1"},
        {{QStringLiteral("--record"), QStringLiteral("a"), QStringLiteral("--record=b")},
         "--record given twice"},
        {{QStringLiteral("--record=")}, "missing value for --record"},
        {{QStringLiteral("--list-ports=yes")}, "--list-ports takes no value"},
        {{QStringLiteral("--frobnicate")}, "unknown argument: --frobnicate"},
        {{QStringLiteral("stray")}, "unknown argument: stray"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-bogus")},
         "unknown argument: -bogus"},
        {{QStringLiteral("--no-reconnect"), QStringLiteral("-style")}, "missing value for -style"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        StderrCapture err;
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("orteva-dazi")} + c.arguments);
        EXPECT_EQ(line.exitCode, 2);
        // The whole of stderr is compared, so exactly one reason may appear, followed by the usage
        // line.
        EXPECT_EQ(err.Text(), std::string("orteva-dazi: ") + c.reason + "\n" + kUsageLine + "\n");
    }
}

TEST(CommandLine, TheToolkitsOwnOptionsAreLeftForIt) {
    // Its options in each form it takes, with and without a value, around ours.
    const QStringList arguments =
        QStringList{QStringLiteral("orteva-dazi")} +
        QStringLiteral("-platform offscreen --device COM1=/dev/ttyUSB0 -style fusion "
                       "-style=fusion --stylesheet=/tmp/s.qss -reverse --no-reconnect "
                       "--platformtheme gtk3 -display :0 -geometry 10x10+0+0 -session 1_2 "
                       "-qmljsdebugger=port:1 -nograb")
            .split(u' ');
    StderrCapture err;
    const CommandLine line = ParseCommandLine(arguments);
    // Had a value such as "offscreen" or ":0" been read on its own, it would have been refused
    // like "stray" above and set an exit code.
    EXPECT_FALSE(line.exitCode.has_value());
    EXPECT_EQ(line.ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(line.noReconnect);
    EXPECT_TRUE(err.Text().empty()) << err.Text();
}

// The monitor itself, run without a display of any kind: none of these answers may need one.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these gone the program finds neither a display nor a preset platform, even when the
        // tests themselves run on a desktop.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // Points the settings at an empty temporary directory, so the user's own saved ports can
        // neither change the results nor be touched.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_program.setProcessEnvironment(environment);
    }

    // Runs the monitor to its end; its exit status.
    int Run(const QStringList& arguments) {
        m_program.start(QStringLiteral(ORTEVA_MONITOR_EXE), arguments);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns int.
        EXPECT_TRUE(m_program.waitForFinished(10000));
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        // Each run replaces both texts, so check them before calling Run again.
        out = QString::fromLocal8Bit(m_program.readAllStandardOutput());
        err = m_program.readAllStandardError().toStdString();
        return m_program.exitCode();
    }

    QString ConfigFile() const {
        return m_config.filePath(QStringLiteral("orteva-dazi/orteva-dazi.conf"));
    }

    QString out;
    std::string err;

private:
    // Declared before the process, so the directory is removed only after the process object is
    // gone.
    QTemporaryDir m_config;
    QProcess m_program;
};

TEST_F(ProgramTest, ABadArgumentIsRefusedAndHelpAndVersionAnswer) {
    const struct {
        QStringList arguments;
        const char* reason;
    } refused[] = {
        {{QStringLiteral("--device"), QStringLiteral("nonsense")}, "--device wants NAME=PATH"},
        {{QStringLiteral("--device=COM2=/dev/a"), QStringLiteral("--device=COM2=/dev/b")},
         "--device given twice for COM2"},
        // Refused before the toolkit would look for a display.
        {{QStringLiteral("--bogus")}, "unknown argument: --bogus"},
        {{QStringLiteral("stray")}, "unknown argument: stray"},
        {{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-platform")},
         "missing value for -platform"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(Run(c.arguments), 2);
        // One line for the reason and one for the usage; a message added by the toolkit would make
        // it more.
        EXPECT_EQ(Lines(err), 2) << err;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_EQ(err.rfind(std::string("orteva-dazi: ") + c.reason, 0), 0u) << err;
        EXPECT_NE(err.find("\n" + std::string(kUsageLine) + "\n"), std::string::npos) << err;
    }

    // Help is expected on stdout with status 0, in contrast to the refusals above, which write to
    // stderr and return 2.
    EXPECT_EQ(
        Run({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")}),
        0);
    EXPECT_TRUE(out.contains(QStringLiteral("--device NAME=PATH"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("--list-ports"))) << out.toStdString();

    EXPECT_EQ(Run({QStringLiteral("--version")}), 0);
    EXPECT_EQ(out, QStringLiteral("orteva-dazi %1\n").arg(QString::fromLatin1(kOrtevaVersion)));
}

TEST_F(ProgramTest, ListPortsShowsEveryNameWithItsSourceAndReadsTheSettingsFile) {
    // Opening a file for writing does not create its directory, so that is made first.
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // COM2 is a usable entry. COM3 has a path that is not absolute, which should cost one line on
    // stderr without stopping the listing.
    file.write("[ports]\nCOM2=/dev/orteva-saved\nCOM3=relative\n");
    // Closing flushes the text to disk before the program starts and reads it.
    file.close();

    EXPECT_EQ(Run({QStringLiteral("--list-ports"), QStringLiteral("--device"),
                   QStringLiteral("COM5=/dev/orteva-given")}),
              0);
    const QStringList lines = out.split(u'\n');
    // The heading, nine ports and the empty line checked below make 11; this also guards the
    // indexing that follows.
    ASSERT_GE(lines.size(), 11) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PORT"))) << out.toStdString();
    // The heading takes index 0, so a port's number is also its line. simplified() shrinks the
    // padding between columns to single spaces, which keeps column widths out of the comparison.
    const auto row = [&](int port) { return lines[port].simplified(); };
    EXPECT_EQ(row(2), QStringLiteral("COM2 /dev/orteva-saved saved"));
    EXPECT_EQ(row(5), QStringLiteral("COM5 /dev/orteva-given command line"));
    for (int port = 1; port <= 9; ++port) {
        // The blank after the number ends the name, so "COM1" cannot match a longer one such as
        // "COM10".
        EXPECT_TRUE(row(port).startsWith(QStringLiteral("COM%1 ").arg(port)))
            << row(port).toStdString();
    }
    // The port rows stop after COM9.
    EXPECT_EQ(lines[10], QString());
    // The line the settings file cost, and no other.
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("COM3"), std::string::npos) << err;
}
