/*
 * Checks how settings are read from and written to an INI file, using real files in temporary
 * folders. The reading tests put raw text on disk, pass the path to LoadSettings and look at both
 * halves of the result: the settings that were accepted and the problems listed for what was
 * refused. The saving tests go through SaveSettings first and load the file again, which holds
 * writer and reader to the same quoting. The default path is checked on its own, with
 * XDG_CONFIG_HOME changed for a scope and put back afterwards.
 */
#include "settings/Settings.h"
#include "StderrCapture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The folder is made first because QFile creates a file but not its parents. A failed ASSERT_TRUE
// leaves this helper only, so the calling test goes on with the failure recorded. The file is
// flushed and closed when the function returns, so the text is on disk for the reader.
void Write(const QString& path, const char* text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This overload stops at the first NUL, so text that holds one has to be written from a
    // QByteArray instead.
    file.write(text);
}

// The problems as one text, a line each, for the failure messages.
std::string Joined(const QStringList& problems) {
    return problems.join(u'\n').toStdString();
}

// Sets an environment variable for the scope, or removes it.
class ScopedEnv {
public:
    // The old value is saved before the body changes it. The separate flag is needed because
    // qgetenv gives an empty array both for an unset variable and for one set to nothing.
    ScopedEnv(const char* name, const std::optional<QString>& value)
        : m_name(name), m_saved(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name)) {
        // An empty optional removes the variable, while an optional with an empty string sets it
        // to nothing; the path test needs both cases.
        value ? qputenv(name, value->toLocal8Bit()) : qunsetenv(name);
    }
    ~ScopedEnv() { m_wasSet ? qputenv(m_name, m_saved) : qunsetenv(m_name); }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object, as a string literal does.
    const char* m_name;
    QByteArray m_saved;
    bool m_wasSet;
};
} // namespace

TEST(Settings, TheFileLivesUnderTheXdgConfigFolder) {
    const QString home = QDir::homePath();
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", QStringLiteral("/tmp/config"));
        EXPECT_EQ(SettingsFilePath(), QStringLiteral("/tmp/config/orteva-dazi/orteva-dazi.conf"));
    }
    // Unset, empty and relative values all have to fall back to .config in the home folder; a
    // relative one must not be resolved against the working folder.
    for (const std::optional<QString>& value : {std::optional<QString>{}, std::optional{QString()},
                                                std::optional{QStringLiteral("relative/dir")}}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(SettingsFilePath(),
                  home + QStringLiteral("/.config/orteva-dazi/orteva-dazi.conf"));
    }
}

TEST(Settings, AHandWrittenFileIsReadAndEveryBadEntryNamedOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orteva-dazi.conf"));
    // Mixes good entries with three bad ones: LPT1 as a port name, a COM3 path without a leading
    // slash, and a word where pulse_high needs a number.
    Write(path, "[ports]\n"
                "COM1 = /dev/serial/by-id/usb-A_Serial-if00-port0\n"
                "com2=/dev/ttyUSB1\n"
                "TELNET=/dev/pts/3\n"
                "LPT1=/dev/lp0\n"
                "COM3=ttyUSB0\n"
                "[connection]\n"
                "reconnect=false\n"
                "[alarms]\n"
                "spo2_low=88\n"
                "pulse_high=fast\n");
    // Set up before the load, so that anything LoadSettings printed would show in the check at the
    // end.
    StderrCapture err;
    const LoadedSettings loaded = LoadSettings(path);
    const Settings& settings = loaded.settings;
    const std::string text = Joined(loaded.problems);
    // The key written as com2 comes back as COM2, and the blanks around the equals sign of COM1
    // are gone.
    const NamedPaths expected{{"COM1", "/dev/serial/by-id/usb-A_Serial-if00-port0"},
                              {"COM2", "/dev/ttyUSB1"},
                              {"TELNET", "/dev/pts/3"}};
    EXPECT_EQ(settings.ports, expected);
    EXPECT_FALSE(settings.reconnect);
    EXPECT_EQ(settings.alarms.spo2Low.limit, 88);
    // A refused value leaves the default in place, not zero and not a half-read number.
    EXPECT_EQ(settings.alarms.pulseHigh, AlarmSettings{}.pulseHigh);
    // Three bad entries and exactly three problems, so none is reported twice. The assertion
    // prints the whole text, since the searches below would not show a surplus entry.
    ASSERT_EQ(loaded.problems.size(), 3) << text;
    EXPECT_NE(text.find("LPT1"), std::string::npos) << text;
    EXPECT_NE(text.find("COM3"), std::string::npos) << text;
    EXPECT_NE(text.find("pulse_high=fast"), std::string::npos) << text;
    // Each names the file; printing them is the program's part.
    for (const QString& problem : loaded.problems) {
        EXPECT_TRUE(problem.startsWith(path + QStringLiteral(": "))) << problem.toStdString();
    }
    EXPECT_TRUE(err.Text().empty()) << err.Text();
}

TEST(Settings, WhatAProblemQuotesOfTheFileIsShortAndPrintable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orteva-dazi.conf"));
    // The value starts with 1, a terminal escape sequence and a bell. The ten million nines that
    // follow make it far too long to quote whole.
    QByteArray text = "[alarms]\nspo2_low=1\x1b[2J\x07";
    text += QByteArray(10 * 1024 * 1024, '9');
    text += "\npulse_low=4";
    // The NUL is appended as a single character because appending a literal would end at it.
    text += '\0';
    text += "0\n[ports]\nCOM\x1b]0;x\x07=/dev/ttyUSB0\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writing the QByteArray keeps its full length, NUL included.
    file.write(text);
    // The file object lives to the end of the test, so it is closed here to get the buffered bytes
    // to disk before the load.
    file.close();

    const LoadedSettings loaded = LoadSettings(path);
    const std::string joined = Joined(loaded.problems);
    // The port's key, the line the parser skipped for it, and the two values.
    ASSERT_EQ(loaded.problems.size(), 4) << joined.substr(0, 2000);
    for (const QString& problem : loaded.problems) {
        // The path opens each message, so its length is allowed for, and 200 characters are left
        // for the rest. A message with the long value in full would fail by millions.
        EXPECT_LT(problem.size(), path.size() + 200) << problem.left(300).toStdString();
        EXPECT_FALSE(std::any_of(problem.begin(), problem.end(), [](QChar c) {
            return c.unicode() < 0x20;
        })) << problem.left(300).toStdString();
    }
    EXPECT_NE(joined.find("spo2_low=1\\x1b[2J\\x07999"), std::string::npos) << joined;
    // The count is of the whole value, not of the part shown: six characters before the nines (1,
    // ESC, [, 2, J, BEL) plus 10 * 1024 * 1024 = 10485760 make 10485766.
    EXPECT_NE(joined.find("(10485766 characters)"), std::string::npos) << joined;
    // The NUL is shown as \x00 and the 0 after it is the file's own, so 4, NUL, 0 reads as 4\x000.
    // The value does not end at the NUL.
    EXPECT_NE(joined.find("pulse_low=4\\x000"), std::string::npos) << joined;
    EXPECT_NE(joined.find("COM\\x1b]0;x\\x07"), std::string::npos) << joined;
}

TEST(Settings, AHandWrittenPathIsReadWholeWhateverItHolds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orteva-dazi.conf"));
    // What an INI reader would cut at ';', split at ',' or read as escapes and quoting.
    Write(path, "[ports]\n"
                "COM1=/tmp/a;b\n"
                "COM2 = /dev/tty,odd \n"
                "COM3=/x=y\n"
                "COM4=/a#b ; c\n"
                "COM5=\"/sp ace \"\n"
                "COM6=/it's here\n"
                "COM7=/q\\\"uote\n"
                "COM8=\"/quoted;\\\"x\\\",\"\n"
                "COM9=/back\\slash\\\\\n"
                "; a comment\n"
                "[connection]\n"
                "reconnect=false\n");
    const LoadedSettings loaded = LoadSettings(path);
    // Blanks at the end are dropped from the bare COM2 but kept inside the quotes of COM5. A
    // backslash before a quote or another backslash is an escape, so the two at the end of COM9
    // become one, while the one before "slash" stands for itself.
    EXPECT_EQ(loaded.settings.ports, (NamedPaths{{"COM1", "/tmp/a;b"},
                                                 {"COM2", "/dev/tty,odd"},
                                                 {"COM3", "/x=y"},
                                                 {"COM4", "/a#b ; c"},
                                                 {"COM5", "/sp ace "},
                                                 {"COM6", "/it's here"},
                                                 {"COM7", "/q\"uote"},
                                                 {"COM8", "/quoted;\"x\","},
                                                 {"COM9", "/back\\slash\\"}}));
    // The group after the ports is still found, so no quote or backslash above ran on into the
    // next lines.
    EXPECT_FALSE(loaded.settings.reconnect);
    EXPECT_TRUE(loaded.problems.isEmpty()) << Joined(loaded.problems);
}

TEST(Settings, AQuoteThatWouldSwallowTheNextLinesIsRefusedByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orteva-dazi.conf"));
    // COM1 has a bare quote inside the path, COM2 a quote that is not closed on its line, and COM3
    // a quote between its outer two. COM4 follows them to show that reading goes on.
    Write(path, "[ports]\nCOM1=/q\"uote\nCOM2=\"/unclosed\nCOM3=\"/a\"b\"\nCOM4=/dev/ttyS0\n");
    const LoadedSettings loaded = LoadSettings(path);
    const std::string text = Joined(loaded.problems);
    EXPECT_EQ(loaded.settings.ports, (NamedPaths{{"COM4", "/dev/ttyS0"}}));
    ASSERT_EQ(loaded.problems.size(), 3) << text;
    for (int port = 1; port <= 3; ++port) {
        // The problems stand in the order of the entries, so index 0 has to name COM1. The colon
        // after the number keeps COM1 from matching a longer name such as COM10.
        EXPECT_TRUE(loaded.problems[port - 1].contains(QStringLiteral("[ports] COM%1: ").arg(port)))
            << text;
    }
}

TEST(Settings, EverySavedPathReadsBackAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orteva-dazi.conf"));
    Settings settings;
    int port = 0;
    for (const char* device :
         {"/tmp/a;b", "/dev/tty,odd", "/x=y", "/a#b", "/q\"uote", "/s'q", "/sp ace", "/trail ",
          "/back\\slash", "/ends\\", "/\"quoted\"", "/ü/ø", "/all ;,=#\"'\\ of them",
          "/dev/serial/by-id/usb-Maker_USB_Serial_A1B2C3-if00-port0"}) {
        // The counter goes up before use, so the devices become COM1 to COM14. A blank or
        // backslash at the end of a path is lost unless the writer quotes or escapes it, and the
        // letters outside ASCII need the same encoding both ways.
        settings.ports[QStringLiteral("COM%1").arg(++port)] = QString::fromUtf8(device);
    }
    // An empty optional means the save worked; otherwise it holds the message.
    ASSERT_EQ(SaveSettings(settings, path), std::nullopt);
    const LoadedSettings loaded = LoadSettings(path);
    EXPECT_EQ(loaded.settings.ports, settings.ports);
    EXPECT_TRUE(loaded.problems.isEmpty()) << Joined(loaded.problems);
}

TEST(Settings, AMissingUnreadableOrMalformedFileLeavesTheProgramRunning) {
    QTemporaryDir dir;
    {
        // A missing file is no problem: the defaults come back and the list stays empty, unlike
        // the folder below, which is reported.
        const LoadedSettings loaded = LoadSettings(dir.filePath(QStringLiteral("none.conf")));
        EXPECT_TRUE(loaded.settings.ports.empty());
        EXPECT_TRUE(loaded.settings.reconnect);
        EXPECT_TRUE(loaded.problems.isEmpty());
    }
    {
        // A folder where the file should be cannot be read as one.
        QDir(dir.path()).mkdir(QStringLiteral("folder.conf"));
        const LoadedSettings loaded = LoadSettings(dir.filePath(QStringLiteral("folder.conf")));
        EXPECT_TRUE(loaded.settings.ports.empty());
        EXPECT_EQ(loaded.problems.size(), 1) << Joined(loaded.problems);
    }
    {
        const QString path = dir.filePath(QStringLiteral("comments.conf"));
        // The first line counts as malformed because it starts with a hash sign; a line starting
        // with a semicolon passes without a problem in the hand-written path test. The port after
        // it must still be read.
        Write(path,
              "# written by hand\n[ports]\nCOM1=/dev/ttyUSB0\n[connection]\nreconnect=maybe\n");
        const LoadedSettings loaded = LoadSettings(path);
        const std::string text = Joined(loaded.problems);
        EXPECT_EQ(loaded.settings.ports, (NamedPaths{{"COM1", "/dev/ttyUSB0"}}));
        // The word maybe is neither true nor false, so the default of true stays.
        EXPECT_TRUE(loaded.settings.reconnect);
        EXPECT_EQ(loaded.problems.size(), 2) << text; // the malformed line, and reconnect
        EXPECT_NE(text.find("reconnect"), std::string::npos) << text;
    }
}

TEST(Settings, SavingWritesTheFileAndKeepsOtherGroups) {
    QTemporaryDir dir;
    // Neither of the two folders exists yet, so the save has to make both.
    const QString path = dir.filePath(QStringLiteral("config/orteva-dazi/orteva-dazi.conf"));
    Settings settings;
    settings.ports = {{"COM1", "/dev/serial/by-id/usb-A"}, {"COM12", "/dev/ttyS3"}};
    settings.reconnect = false;
    settings.alarms.pulseHigh = {130, 5};
    ASSERT_EQ(SaveSettings(settings, path), std::nullopt);

    // A group that another feature keeps in the same file survives a save of ours.
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("window/x"), 90);
    // The temporary QSettings above has written its value by the end of its statement, so the
    // second save meets it on disk. That save must also drop the erased port: if it only added
    // keys, COM12 would come back in the load below.
    settings.ports.erase(QStringLiteral("COM12"));
    ASSERT_EQ(SaveSettings(settings, path), std::nullopt);

    const LoadedSettings loaded = LoadSettings(path);
    EXPECT_EQ(loaded.settings.ports, settings.ports);
    EXPECT_FALSE(loaded.settings.reconnect);
    EXPECT_EQ(loaded.settings.alarms, settings.alarms);
    EXPECT_TRUE(loaded.problems.isEmpty()) << Joined(loaded.problems);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("window/x")).toInt(), 90);
}

TEST(Settings, AFileThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    // A plain file stands where the folder should be, so making the folder fails whatever rights
    // the test runs with.
    Write(dir.filePath(QStringLiteral("plain")), "not a folder");
    const QString path = dir.filePath(QStringLiteral("plain/orteva-dazi.conf"));
    EXPECT_EQ(SaveSettings(Settings{}, path),
              path + QStringLiteral(": cannot make the settings folder"));
}
