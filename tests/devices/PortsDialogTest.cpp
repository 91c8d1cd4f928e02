/*
 * Drives the Ports dialog as a user would, through its tables, path field and buttons found by
 * object name. A pin first lives in the dialog alone; Save carries it to the settings file, the
 * Settings object and the resolver, and the tests check these against the rows shown. The fixture
 * supplies the found devices and gives each test its own configuration directory, so neither the
 * machine's adapters nor the user's settings take part.
 */
#include "devices/ui/PortsDialog.h"
#include "FoundDevices.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Fills each USB detail so that no column of the devices table is blank. The two ids appear there
// in hexadecimal, as "1234:abcd".
FoundDevice Detailed(const char* node, const char* byId) {
    FoundDevice device = Adapter(node, byId);
    device.vendorId = 0x1234;
    device.productId = 0xabcd;
    device.manufacturer = QStringLiteral("Maker");
    device.product = QStringLiteral("USB Serial");
    device.serialNumber = QStringLiteral("A1B2");
    return device;
}

// The dialog on the offscreen platform, with its settings file in a folder of its own and the
// devices "found" set by the test.
class PortsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        // SettingsFilePath() is expected to follow this variable, so it must be set before a test
        // asks for the path.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // The lambda copies the shared pointer, not the list, so a device pushed later is seen by
        // the next scan.
        ports.SetDeviceFinder([found = found] { return *found; });
    }
    // The environment belongs to the whole process, so the variable must not leak into tests that
    // follow.
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // Each call builds a new dialog over the same resolver and settings, as when the user opens it
    // again.
    std::unique_ptr<PortsDialog> Open() {
        return std::make_unique<PortsDialog>(ports, settings, SettingsFilePath());
    }
    static void Click(PortsDialog& dialog, const char* name) {
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static QTableWidget* Table(PortsDialog& dialog, const char* name) {
        return dialog.findChild<QTableWidget*>(QString::fromLatin1(name));
    }
    // "Opens" and "From" of a COM name's row.
    static QStringList Row(PortsDialog& dialog, int port) {
        // COM names start at 1 and rows at 0, so COM2 is read from row 1.
        QTableWidget* names = Table(dialog, "names");
        return {names->item(port - 1, 1)->text(), names->item(port - 1, 2)->text()};
    }

    // Shared with the finder set in SetUp. Change the list in place: a new pointer assigned here
    // would not reach the finder.
    std::shared_ptr<std::vector<FoundDevice>> found = std::make_shared<std::vector<FoundDevice>>();
    PortResolver ports;
    Settings settings;

private:
    QTemporaryDir m_config;
};

const FoundDevice kAdapter =
    Detailed("/dev/ttyUSB0", "/dev/serial/by-id/usb-Maker_USB_Serial_A1B2-if00-port0");
} // namespace

TEST_F(PortsDialogTest, PinningAFoundDeviceAndSavingWritesTheFileForTheNextOpen) {
    found->push_back(kAdapter);
    const auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ports"));
    EXPECT_EQ(Table(*dialog, "names")->rowCount(), 9);
    EXPECT_EQ(Row(*dialog, 1), (QStringList{kAdapter.byId, QStringLiteral("automatic")}));
    QTableWidget* devices = Table(*dialog, "devices");
    ASSERT_EQ(devices->rowCount(), 1);
    QStringList details;
    // Runs over every column, so an added or moved column fails the comparison too.
    for (int column = 0; column < devices->columnCount(); ++column) {
        details << devices->item(0, column)->text();
    }
    EXPECT_EQ(details, (QStringList{kAdapter.byId, QStringLiteral("/dev/ttyUSB0"),
                                    QStringLiteral("1234:abcd"), QStringLiteral("Maker"),
                                    QStringLiteral("USB Serial"), QStringLiteral("A1B2")}));

    // Row 1 is COM2. Pinning joins the selected name with the selected device, so both tables need
    // a selection first.
    Table(*dialog, "names")->selectRow(1);
    devices->selectRow(0);
    Click(*dialog, "pinDevice");
    EXPECT_EQ(Row(*dialog, 2),
              (QStringList{kAdapter.byId, QStringLiteral("pinned, not saved yet")}));
    // Nothing reaches the port map before Save.
    EXPECT_EQ(ports.Mapping(QStringLiteral("COM2")).source, MappingSource::None);

    Click(*dialog, "save");
    EXPECT_EQ(Row(*dialog, 2), (QStringList{kAdapter.byId, QStringLiteral("saved")}));
    // The device is pinned to COM2 now, so COM1 has none left.
    EXPECT_EQ(Row(*dialog, 1), (QStringList{QStringLiteral("nothing"), QStringLiteral("none")}));
    // Read back from disk, while the next check looks at the object in memory; Save has to update
    // both.
    EXPECT_EQ(LoadSettings(SettingsFilePath()).settings.ports,
              (NamedPaths{{"COM2", kAdapter.byId}}));
    EXPECT_EQ(settings.ports, (NamedPaths{{"COM2", kAdapter.byId}}));
    // The channel holds a copy of the resolver; copies share the map.
    const PortResolver channelCopy = ports;
    EXPECT_EQ(channelCopy.DevicePath(2), kAdapter.byId);
}

TEST_F(PortsDialogTest, RescanShowsADevicePluggedInMeanwhile) {
    const auto dialog = Open();
    EXPECT_EQ(Table(*dialog, "devices")->rowCount(), 0);
    EXPECT_EQ(Row(*dialog, 1), (QStringList{QStringLiteral("nothing"), QStringLiteral("none")}));

    // Added after the dialog was built on an empty list, so the rows can only change through the
    // rescan.
    found->push_back(kAdapter);
    Click(*dialog, "rescan");
    ASSERT_EQ(Table(*dialog, "devices")->rowCount(), 1);
    EXPECT_EQ(Table(*dialog, "devices")->item(0, 0)->text(), kAdapter.byId);
    EXPECT_EQ(Row(*dialog, 1), (QStringList{kAdapter.byId, QStringLiteral("automatic")}));
}

TEST_F(PortsDialogTest, ATypedPathIsPinnedAndUnpinned) {
    // Stands for a mapping given at start. Its row shows "command line" as the source.
    ports.AddMapping(QStringLiteral("COM4=/dev/ttyUSB7"));
    const auto dialog = Open();
    EXPECT_EQ(Row(*dialog, 4),
              (QStringList{QStringLiteral("/dev/ttyUSB7"), QStringLiteral("command line")}));

    auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("path"));
    Table(*dialog, "names")->selectRow(2);
    // Not an absolute path, so the pin is refused: the row stays as it was and the note tells why.
    QTest::keyClicks(path, QStringLiteral("ttyS5"));
    Click(*dialog, "pinPath");
    EXPECT_EQ(Row(*dialog, 3), (QStringList{QStringLiteral("nothing"), QStringLiteral("none")}));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("note"))->text().isEmpty());

    // Enter in the field pins, and leaves the dialog open.
    path->setText(QStringLiteral("/dev/ttyS5"));
    // A dialog that was never shown is not visible, so without this the isVisible check could not
    // pass.
    dialog->show();
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Row(*dialog, 3),
              (QStringList{QStringLiteral("/dev/ttyS5"), QStringLiteral("pinned, not saved yet")}));
    Click(*dialog, "save");
    EXPECT_EQ(Row(*dialog, 3),
              (QStringList{QStringLiteral("/dev/ttyS5"), QStringLiteral("saved")}));
    EXPECT_EQ(ports.DevicePath(3), QStringLiteral("/dev/ttyS5"));

    // No other row was selected since, so this still acts on COM3. Like a pin, it takes effect
    // with Save.
    Click(*dialog, "unpin");
    Click(*dialog, "save");
    EXPECT_EQ(Row(*dialog, 3), (QStringList{QStringLiteral("nothing"), QStringLiteral("none")}));
    // Empty although COM4 is mapped: a mapping from the command line is not written to the file.
    EXPECT_TRUE(LoadSettings(SettingsFilePath()).settings.ports.empty());
    EXPECT_EQ(ports.DevicePath(3), std::nullopt);
}

TEST_F(PortsDialogTest, PathsAnIniFileWouldCutRoundTripThroughTheDialog) {
    // Written by hand: shown whole, as saved.
    QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
    // QFile does not create missing directories, hence the mkpath before it.
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A semicolon starts a comment and a comma splits a list in QSettings' INI format, so a plain
    // read would cut both paths.
    file.write("[ports]\nCOM6=/tmp/a;b\nCOM5=/dev/tty,odd\n");
    // Closing flushes the text; the load below could otherwise find an incomplete file.
    file.close();
    const LoadedSettings loaded = LoadSettings(SettingsFilePath());
    EXPECT_TRUE(loaded.problems.isEmpty()) << loaded.problems.join(u'\n').toStdString();
    settings = loaded.settings;
    // The dialog works on both the settings and the resolver, so both get the loaded ports before
    // it opens.
    ports.SetSavedMappings(settings.ports);
    auto dialog = Open();
    EXPECT_EQ(Row(*dialog, 6), (QStringList{QStringLiteral("/tmp/a;b"), QStringLiteral("saved")}));
    EXPECT_EQ(Row(*dialog, 5),
              (QStringList{QStringLiteral("/dev/tty,odd"), QStringLiteral("saved")}));

    // Typed, pinned and saved: the file gives back what was typed.
    const QString typed = QStringLiteral(R"(/tmp/my "odd" port;1,2=3 #4\5)");
    Table(*dialog, "names")->selectRow(2);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("path")), typed);
    Click(*dialog, "pinPath");
    Click(*dialog, "save");
    // The two entries written by hand must survive a save that only added COM3.
    const NamedPaths expected{{"COM3", typed}, {"COM5", "/dev/tty,odd"}, {"COM6", "/tmp/a;b"}};
    const LoadedSettings again = LoadSettings(SettingsFilePath());
    EXPECT_EQ(again.settings.ports, expected);
    EXPECT_TRUE(again.problems.isEmpty()) << again.problems.join(u'\n').toStdString();
    dialog = Open();
    EXPECT_EQ(Row(*dialog, 3), (QStringList{typed, QStringLiteral("saved")}));
}
