#include "CommTestSupport.h"
#include "CommandLine.h"
#include "PortResolver.h"

#include <QProcess>

#include <algorithm>
#include <optional>

namespace {
struct NameCase {
    std::uint8_t port;
    const char* logicalName;
    std::optional<const char*> path;
};

// Counts the lines of a text, a last line without its newline included.
long Lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
}
} // namespace

TEST(PortNames, NumbersGiveComNamesAndTelnetAndTheirDefaultDevices) {
    const PortResolver ports;
    for (const NameCase& c : {NameCase{1, "COM1", "/dev/ttyS0"}, NameCase{9, "COM9", "/dev/ttyS8"},
                              NameCase{200, "COM200", "/dev/ttyS199"},
                              NameCase{201, "TELNET", std::nullopt},
                              NameCase{255, "TELNET", std::nullopt}}) {
        SCOPED_TRACE(int(c.port));
        EXPECT_EQ(PortResolver::LogicalName(c.port), QString::fromLatin1(c.logicalName));
        const std::optional<QString> path = ports.DevicePath(c.port);
        ASSERT_EQ(path.has_value(), c.path.has_value());
        if (path) {
            EXPECT_EQ(*path, QString::fromLatin1(*c.path));
        }
    }
}

TEST(PortNames, AMappingWinsForItsNameOnly) {
    PortResolver ports;
    ASSERT_TRUE(ports.AddMapping(QStringLiteral("com1=/dev/ttyUSB0")));
    ASSERT_TRUE(ports.AddMapping(QStringLiteral("TELNET=/dev/pts/7")));
    EXPECT_EQ(ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ports.DevicePath(2), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(ports.DevicePath(201), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(ports.DevicePath(255), QStringLiteral("/dev/pts/7"));
    // The later mapping of a name replaces the earlier one.
    ASSERT_TRUE(ports.AddMapping(QStringLiteral("COM1=/dev/ttyACM0")));
    EXPECT_EQ(ports.DevicePath(1), QStringLiteral("/dev/ttyACM0"));
}

TEST(PortNames, MalformedMappingsAreRefused) {
    PortResolver ports;
    for (const char* argument : {"", "COM1", "COM1=", "=/dev/ttyS0", "COM0=/dev/x", "COM201=/dev/x",
                                 "COM01=/dev/x", "LPT1=/dev/x", "COMX=/dev/x"}) {
        EXPECT_FALSE(ports.AddMapping(QString::fromLatin1(argument))) << argument;
    }
}

TEST(CommandLine, DeviceOptionsBecomeMappings) {
    StderrCapture err;
    const CommandLine line = ParseCommandLine({QStringLiteral("orteva-dazi"), QStringLiteral("--device"),
                                               QStringLiteral("COM1=/dev/ttyUSB0"),
                                               QStringLiteral("--device=COM2=/dev/ttyUSB1")});
    EXPECT_FALSE(line.exitCode.has_value());
    EXPECT_EQ(line.ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(line.ports.DevicePath(2), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_TRUE(err.Text().empty());
}

TEST(CommandLine, ABadArgumentStopsWithOneUsageLineAndStatusTwo) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--device"), QStringLiteral("COM1")},
          QStringList{QStringLiteral("--device")},
          QStringList{QStringLiteral("--device=FOO=/dev/x")},
          QStringList{QStringLiteral("--frobnicate")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        StderrCapture err;
        const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("orteva-dazi")} + arguments);
        const std::string text = err.Text();
        EXPECT_EQ(line.exitCode, 2);
        EXPECT_EQ(Lines(text), 1) << text;
        EXPECT_EQ(text.rfind("usage: orteva-dazi", 0), 0u) << text;
    }
}

TEST(CommandLine, TheToolkitsOwnOptionsAreLeftForItBeforeItStarts) {
    const QStringList arguments{QStringLiteral("orteva-dazi"), QStringLiteral("-platform"),
                                QStringLiteral("offscreen"), QStringLiteral("--device"),
                                QStringLiteral("COM1=/dev/ttyUSB0")};
    StderrCapture err;
    const CommandLine early = ParseCommandLine(arguments, true);
    EXPECT_FALSE(early.exitCode.has_value());
    EXPECT_EQ(early.ports.DevicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(err.Text().empty());
    // A bad --device is refused before the toolkit starts, too.
    StderrCapture refused;
    EXPECT_EQ(ParseCommandLine({QStringLiteral("orteva-dazi"), QStringLiteral("-platform"),
                                QStringLiteral("offscreen"), QStringLiteral("--device=COM1")},
                               true)
                  .exitCode,
              2);
    EXPECT_EQ(Lines(refused.Text()), 1);
}

TEST(CommandLine, TheProgramRefusesABadDeviceAndExplainsHelp) {
    // No display of any kind: neither answer may need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ORTEVA_MONITOR_EXE), {QStringLiteral("--device"), QStringLiteral("nonsense")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("usage:"), std::string::npos) << err;

    program.start(QStringLiteral(ORTEVA_MONITOR_EXE),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_TRUE(help.contains(QStringLiteral("--device NAME=PATH"))) << help.toStdString();
}
