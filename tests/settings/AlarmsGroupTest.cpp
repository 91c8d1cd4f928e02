// The alarm limits in the [alarms] group of a settings file.
#include "settings/AlarmsGroup.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes small settings files and checks what ReadAlarms and WriteAlarms make of the [alarms]
// group. A test puts its text into a file through Write, opens that with QSettings and reads it
// into an AlarmSettings that starts at its defaults. A value that is missing or refused leaves the
// default standing, and refusals are named in the returned list. The fixture's temporary folder
// lasts for one test, so no settings carry over to the next.
class AlarmsGroupTest : public ::testing::Test {
protected:
    // Replaces the whole file. The QFile closes on return and so flushes the text before the
    // caller opens the path.
    QString Write(const QByteArray& text) {
        const QString path = m_dir.filePath("orteva-dazi.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(AlarmsGroupTest, MissingGroupKeepsTheDefaults) {
    QSettings file(Write("[ports]\nCOM1=/dev/ttyUSB0\n"), QSettings::IniFormat);
    AlarmSettings settings;
    EXPECT_TRUE(ReadAlarms(file, settings).isEmpty());
    EXPECT_EQ(settings, AlarmSettings{});
    EXPECT_EQ(settings.spo2Low, (LimitSetting{90, 10}));
    EXPECT_EQ(settings.pulseLow, (LimitSetting{50, 10}));
    EXPECT_EQ(settings.pulseHigh, (LimitSetting{120, 10}));
}

TEST_F(AlarmsGroupTest, SavedSettingsLoadBackAndLeaveOtherGroupsAlone) {
    const QString path = Write("[ports]\nCOM1=/dev/ttyUSB0\n");
    AlarmSettings saved;
    saved.spo2Low = {88, 15};
    saved.pulseLow = {40, 0};
    saved.pulseHigh = {140, 30};
    {
        // QSettings writes its changes out when destroyed, at the latest, so this block has to end
        // before the second one opens the file.
        QSettings file(path, QSettings::IniFormat);
        WriteAlarms(file, saved);
    }
    QSettings file(path, QSettings::IniFormat);
    AlarmSettings loaded;
    EXPECT_TRUE(ReadAlarms(file, loaded).isEmpty());
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(file.value("ports/COM1").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(file.value("alarms/spo2_low_delay").toInt(), 15);
}

TEST_F(AlarmsGroupTest, BadValuesAreNamedAndIgnored) {
    QSettings file(Write("[alarms]\nspo2_low=85\nspo2_low_delay=soon\npulse_low=5\n"
                         "pulse_high= 130 \npulse_high_delay=121\n"),
                   QSettings::IniFormat);
    AlarmSettings settings;
    const QStringList problems = ReadAlarms(file, settings);
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("spo2_low_delay=soon"));
    EXPECT_TRUE(problems[1].contains("pulse_low=5"));
    EXPECT_TRUE(problems[2].contains("pulse_high_delay=121"));
    // A limit and its delay are judged apart: 85 is kept although its delay falls back to 10.
    EXPECT_EQ(settings.spo2Low, (LimitSetting{85, 10}));
    EXPECT_EQ(settings.pulseLow, (LimitSetting{50, 10}));
    EXPECT_EQ(settings.pulseHigh, (LimitSetting{130, 10}));
}

TEST_F(AlarmsGroupTest, PulseLimitsThatCrossAreRefusedTogether) {
    // Each alone is in range; together both alarms would stand at once.
    for (const QByteArray& text : {QByteArray("pulse_low=150\npulse_high=60\n"),
                                   QByteArray("pulse_low=130\n"), QByteArray("pulse_high=50\n")}) {
        // A limit given alone is checked against the other's default: a low of 130 is above the
        // default high of 120, and a high of 50 equals the default low, which is refused too.
        QSettings file(Write("[alarms]\nspo2_low=85\n" + text), QSettings::IniFormat);
        AlarmSettings settings;
        const QStringList problems = ReadAlarms(file, settings);
        ASSERT_EQ(problems.size(), 1) << text.toStdString();
        EXPECT_TRUE(problems[0].contains("the low limit must be below the high one"))
            << problems[0].toStdString();
        EXPECT_EQ(settings.pulseLow.limit, 50) << text.toStdString();
        EXPECT_EQ(settings.pulseHigh.limit, 120) << text.toStdString();
        EXPECT_EQ(settings.spo2Low.limit, 85) << "the rest of the group still reads";
    }
}

} // namespace
