// The settings file as the monitor reads it at start: a hand-written [ports] entry takes COM1 to
// the simulated module.
#include "LiveMonitor.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>

namespace {

TEST_F(LiveMonitorTest, AHandWrittenSettingsFileMapsCom1ToTheModule) {
    StartSim({"--spo2", "96"});
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("orteva-dazi")));
    QFile file(config.filePath(QStringLiteral("orteva-dazi/orteva-dazi.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# the module on its test link\n[ports]\nCOM1 = " +
               QByteArray::fromStdString(LinkPath()) + "\n");
    file.close();
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    // As main does: loaded once, handed to the port map; no device of this machine takes part.
    const Settings settings = LoadSettings(SettingsFilePath()).settings;
    qunsetenv("XDG_CONFIG_HOME");
    PortResolver ports;
    ports.SetDeviceFinder([] { return std::vector<FoundDevice>{}; });
    ports.SetSavedMappings(settings.ports);
    dlg = std::make_unique<CountingMonitor>(ports,
                                            std::make_unique<CountingBeepPlayer>(beepRequests));
    dlg->Create();

    Click(IDC_OPEN);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_SPO2) == "96"; })) << Text(IDC_SPO2).toStdString();
}

} // namespace
