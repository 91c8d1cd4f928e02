// Publishing from the monitor window: the Publish item (Alt+U) on a real window whose connection
// follows the module simulator, a real mosquitto, the [publish] settings group, --publish and
// its refusals.
#include "MosquittoBroker.h"
#include "ResidentMemory.h"
#include "SilentHost.h"
#include "SimProcess.h"
#include "StderrCapture.h"
#include "Subscriber.h"

#include "app/CommandLine.h"
#include "app/MonitorPublishing.h"
#include "app/WindowCompanions.h"
#include "framework/MessageBox.h"
#include "monitor/MonitorDlg.h"
#include "res/Templates.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only a fault comes near this; the machines that run the tests are shared and slow. The broker
// is tried again after 1, 2, 4... seconds.
constexpr auto kPatience = 40s;

// Runs the event loop on the test's own thread while it waits, since the window can only make
// progress there. The condition is asked once more after the loop, so one that comes true in the
// last pass still counts. It is therefore called at least twice and must give the same answer when
// asked again.
bool SpinUntil(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition() && Clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// A payload that is not a JSON object gives an empty object. Its missing keys then read as "" or
// 0, so such a message simply fails to match.
QJsonObject Json(const ReceivedMessage& message) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
long Count(const std::string& text, const std::string& part) {
    long count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Gives each test a broker, a simulator process and a window joined through COM1. The companions
// are left to the test, because how they are built decides whether there is a broker to publish to
// and whether publishing starts at once.
class MonitorPublishTest : public ::testing::Test {
protected:
    // Asked from SetUp and not from a constructor, where a virtual call would not yet reach the
    // override of a derived fixture.
    virtual std::vector<std::string> SimOptions() const { return {}; }
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Keeps the text of every box for the tests to check. The hook holds a pointer to this
        // fixture, so TearDown has to take it away again.
        SetMessageBoxHook([this](const QString& text, const QString&) { boxes << text; });
        sim = std::make_unique<SimProcess>(ORTEVA_SIM_EXECUTABLE, SimOptions());
        // The window knows the simulator only as COM1, and that name is also the module level of
        // the topics in kBase.
        m_ports.AddMapping(QStringLiteral("COM1=") + QString::fromStdString(sim->Path()));
        dlg = std::make_unique<CMonitorDlg>(m_ports);
        dlg->Create();
    }
    void TearDown() override {
        // The companions were built on *dlg, so they go first, while the window still exists. The
        // broker and the simulator are members and outlast both.
        companions.reset();
        dlg->Destroy();
        dlg.reset();
        SetMessageBoxHook({});
    }

    // Carries the user but no password; that reaches the publisher through the password file. The
    // port differs from run to run.
    std::string Url() const { return "mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()); }
    // Without an argument the request logs in with the broker's right password file; a test passes
    // another file to be refused. The station "bench1" comes back as the second level of kBase.
    publish::PublishRequest Request(std::string passwordFile = {}) const {
        return {Url(), passwordFile.empty() ? broker.PasswordFile().string() : passwordFile,
                "bench1", "", ""};
    }
    // The application's companions of the window, the Publish item among them.
    void Companions(std::optional<publish::Publisher::Options> publishing, bool publishNow) {
        // An empty publishing means that no broker is set, and publishNow turns the item on
        // without a key press. The settings file and the recordings folder lie in m_dir, so a test
        // leaves nothing behind in the user's own folders.
        companions = std::make_unique<WindowCompanions>(
            *dlg, m_ports, m_settings, m_dir.filePath("orteva-dazi.conf"),
            fs::path(m_dir.filePath("recordings").toStdString()), false, nullptr,
            std::move(publishing), publishNow);
    }
    // Valid only after Companions() has run, as the item belongs to the companions.
    QAction* Item() const { return companions->Publish().Action(); }
    void ShowAndActivate() {
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        // AltU sends its key to whichever widget has the focus, so one inside the active window
        // must have it before the first key press.
        dlg->DlgItem<QWidget>(IDC_OPEN)->setFocus();
    }
    void AltU() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier); }
    // Clicks the real button, then checks the connection flag at once, so opening has to finish
    // within the click. A failed ASSERT leaves only this helper, not the test that called it.
    void Open() {
        dlg->DlgItem<QPushButton>(IDC_OPEN)->click();
        ASSERT_EQ(dlg->m_comm.m_bConnected, 1u);
    }
    // Looks through all messages received so far, so an older "online" also satisfies a later wait
    // for "online". A null state accepts any message on the topic, and the comparison with it is
    // then skipped.
    bool Received(const Subscriber& subscriber, const std::string& leaf, const char* state) {
        return SpinUntil([&] {
            const auto messages = subscriber.On(kBase + leaf);
            return std::any_of(messages.begin(), messages.end(), [&](const auto& message) {
                return state == nullptr || Json(message)["state"].toString() == state;
            });
        });
    }

    static inline const std::string kBase = "orteva-dazi/bench1/COM1/";
    QTemporaryDir m_dir;
    MosquittoBroker broker;
    std::unique_ptr<SimProcess> sim;
    PortResolver m_ports;
    Settings m_settings;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<WindowCompanions> companions;
    QStringList boxes;
};

TEST_F(MonitorPublishTest, AltUPublishesTheWindowsConnectionAndSaysOfflineWhenTurnedOff) {
    // Subscribes before publishing starts, so the first status message is not missed.
    Subscriber subscriber(broker.Port(), "live");
    StderrCapture stderrLines;
    auto options = CheckedPublishing(Request());
    ASSERT_TRUE(options.has_value());
    Companions(std::move(options), false);
    const QList<QAction*> items = dlg->actions();
    ASSERT_EQ(items.indexOf(Item()), items.indexOf(companions->Record().Action()) + 1)
        << "beside Record";
    EXPECT_EQ(Item()->text(), "P&ublish");
    EXPECT_TRUE(Item()->isEnabled());
    EXPECT_FALSE(Item()->isChecked());
    ShowAndActivate();
    Open();
    AltU();
    ASSERT_TRUE(Item()->isChecked());

    // The module is named after the port, the device is the port's.
    ASSERT_TRUE(Received(subscriber, "status", "online"));
    const QJsonObject online = Json(subscriber.On(kBase + "status").front());
    EXPECT_EQ(online["program"].toString(), "orteva-dazi");
    EXPECT_EQ(online["device"].toString().toStdString(), sim->Path());
    ASSERT_TRUE(SpinUntil([&] {
        const auto numerics = subscriber.On(kBase + "numerics");
        // A reading without an SpO2 value reads as 0 here, so the wait goes on until a measured
        // value has gone through the broker.
        return std::any_of(numerics.begin(), numerics.end(), [](const auto& message) {
            const QJsonObject reading = Json(message);
            return reading["spo2"]["value"].toDouble() > 0;
        });
    }));
    EXPECT_TRUE(Received(subscriber, "pleth", nullptr));

    // The key press is handled inside AltU(), so this measures how long the window is held up. The
    // time is only printed here; the silent host's test sets a limit.
    const auto off = Clock::now();
    AltU();
    const auto offTook = Clock::now() - off;
    EXPECT_FALSE(Item()->isChecked());
    // The publisher is let go by the time the key press returns. The "offline" message reaches the
    // subscriber later and needs a wait.
    EXPECT_EQ(companions->Publish().Control().Running(), nullptr);
    ASSERT_TRUE(Received(subscriber, "status", "offline"));
    EXPECT_EQ(Item()->text(), "P&ublish");
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u) << "the window keeps its connection";
    std::printf("turning publishing off, broker up: %.1f ms\n",
                std::chrono::duration<double, std::milli>(offTook).count());

    const std::string text = stderrLines.Text();
    EXPECT_EQ(Count(text, "publishing to 127.0.0.1:"), 1) << text;
    EXPECT_EQ(Count(text, "secret"), 0) << "the password is never printed";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(MonitorPublishTest, TheItemSaysTheBrokerIsUnreachableAndPublishingResumesWhenItIsBack) {
    Subscriber subscriber(broker.Port(), "restart");
    StderrCapture stderrLines;
    // Publishing is asked for before the port is open, so the item is checked already although
    // there is nothing to send yet.
    Companions(CheckedPublishing(Request()), true);
    EXPECT_TRUE(Item()->isChecked()) << "from the start";
    Open();
    ASSERT_TRUE(Received(subscriber, "status", "online"));

    broker.Stop();
    ASSERT_TRUE(SpinUntil([&] { return Item()->text() == "P&ublish (broker unreachable)"; }))
        << Item()->text().toStdString();
    EXPECT_EQ(dlg->m_comm.m_bConnected, 1u);
    // Turned off and on while the broker is away: a new publisher, told unreachable at once.
    const auto off = Clock::now();
    // Turning the item off clears the broker's state from its text at once, with no event loop in
    // between. Turning it on again has to find the broker missing anew.
    Item()->toggle();
    const auto offTook = Clock::now() - off;
    EXPECT_EQ(Item()->text(), "P&ublish");
    Item()->toggle();
    ASSERT_TRUE(SpinUntil([&] { return Item()->text() == "P&ublish (broker unreachable)"; }));
    std::printf("turning publishing off, broker down: %.1f ms\n",
                std::chrono::duration<double, std::milli>(offTook).count());

    // Counted while the broker is down, so whatever comes on top arrived after the restart. With 5
    // numerics before, the wait below ends at 8.
    const auto numericsBefore = subscriber.On(kBase + "numerics").size();
    broker.Start();
    ASSERT_TRUE(SpinUntil([&] { return Item()->text() == "P&ublish"; }))
        << Item()->text().toStdString() << stderrLines.Text();
    EXPECT_TRUE(SpinUntil([&] {
        return subscriber.On(kBase + "numerics").size() > numericsBefore + 2;
    })) << "the numerics of the outage and after it";

    const std::string text = stderrLines.Text();
    // One line for each of the two publishers, whichever of the two words it uses. Repeated
    // attempts to connect must not add lines of their own.
    EXPECT_EQ(Count(text, "unreachable") + Count(text, "lost"), 2) << text;
    // Again one for each publisher: the first before the outage, the second for the one made while
    // the broker was away.
    EXPECT_EQ(Count(text, "publishing to 127.0.0.1:"), 2) << text;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Has the same window, broker and helpers as its base; only the simulator's options differ, and
// SetUp fetches them through the virtual call.
class MonitorPublishFloodTest : public MonitorPublishTest {
protected:
    // Silent until the window's first command, then as fast as the line takes the frames: longer
    // than the broker hangs.
    std::vector<std::string> SimOptions() const override {
        return {"--flood", "--frames", "3000000", "--start-on-command"};
    }
};

// The module floods the line while the broker hangs: it takes the window's connection but answers
// nothing. The window goes on handling its events, the pleth is dropped and counted, the memory
// stays flat, and the numerics of the flood follow once the broker answers.
TEST_F(MonitorPublishFloodTest, AFloodIntoAHungBrokerLeavesTheWindowResponsive) {
    Subscriber subscriber(broker.Port(), "flood");
    ASSERT_TRUE(subscriber.WaitFor([](const auto&) { return true; }));
    // The subscription must have reached the broker before SIGSTOP, because a halted broker takes
    // none and the numerics are counted through it.
    std::this_thread::sleep_for(300ms); // subscribed
    ::kill(broker.Pid(), SIGSTOP);
    // Made only after the broker is halted. The kernel still completes the TCP connection for the
    // listening socket, but the broker's answer to the login stays out.
    Companions(CheckedPublishing(Request()), true);
    ShowAndActivate();
    Open();
    // Taken with the window open and the line still quiet, so the growth measured later is that of
    // the flood.
    const std::uint64_t before = ResidentKib();
    // The first command the simulator gets, and so the start of the flood.
    dlg->DlgItem<QPushButton>(IDC_AVG_4)->click();

    // The longest the event thread let a 10 ms timer wait while the flood came in.
    Clock::duration longest{};
    auto last = Clock::now();
    QTimer ticks;
    // Each tick measures the gap since the one before. Ticks at 10, 20 and 270 ms give a longest
    // wait of 250 ms, while an idle loop stays near 10 ms.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, Clock::now() - last);
        last = Clock::now();
    });
    ticks.start(10ms);
    std::uint64_t largest = before;
    for (const auto end = Clock::now() + 4s; Clock::now() < end;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Sampled on every pass, so a peak in the middle of the flood counts even if the memory is
        // given back before the end.
        largest = std::max(largest, ResidentKib());
    }
    ticks.stop();
    const publish::Publisher* publisher = companions->Publish().Control().Running();
    ASSERT_NE(publisher, nullptr);
    // Read before SIGCONT, so the count covers only the time in which the broker answered nothing.
    const std::uint64_t dropped = publisher->PlethSamplesDropped();
    ::kill(broker.Pid(), SIGCONT);
    std::printf("the event thread's longest wait during the flood: %.1f ms; pleth dropped: %llu\n",
                std::chrono::duration<double, std::milli>(longest).count(),
                static_cast<unsigned long long>(dropped));

    // A stalled event thread would wait as long as the broker hangs.
    EXPECT_LT(longest, 2s);
    EXPECT_GT(dropped, 0u);
    if (kResidentMemoryComparable) {
        // largest starts at before and only grows, so the unsigned difference cannot wrap. The
        // limit of 64 * 1024 KiB is 64 MiB.
        EXPECT_LT(largest - before, 64u * 1024u) << "KiB, from " << before;
    }
    // Unlike the pleth, the numerics are kept through the hang and delivered once the broker runs
    // again.
    EXPECT_TRUE(SpinUntil([&] { return subscriber.On(kBase + "numerics").size() >= 3; }))
        << "the seconds of the flood";
    EXPECT_TRUE(Item()->isChecked());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// A broker's host that drops every packet holds libmosquitto's thread in its connect for
// minutes; turning publishing off must not wait for it.
TEST_F(MonitorPublishTest, TurningPublishingOffDoesNotWaitForAHostThatDropsItsPackets) {
    SilentHost silent;
    publish::PublishRequest request = Request();
    // Only the port changes; the password file stays the real broker's, so the request still
    // passes CheckedPublishing.
    request.url = "mqtt://rec@127.0.0.1:" + std::to_string(silent.Port());
    Companions(CheckedPublishing(request), true);
    Open();
    // Gives libmosquitto's thread time to get into its connect, so that the item is turned off in
    // the middle of it.
    for (const auto end = Clock::now() + 2s; Clock::now() < end;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto off = Clock::now();
    Item()->toggle();
    const auto took = Clock::now() - off;
    std::printf("turning publishing off, the broker's host silent: %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_EQ(companions->Publish().Control().Running(), nullptr);
}

TEST_F(MonitorPublishTest, ARefusedLoginIsShownOnTheItemAndOnStderr) {
    const std::string wrong = (broker.Folder() / "wrong-password").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // CheckedPublishing gets its name. The broker removes it along with its folder.
    std::ofstream(wrong) << "not-the-password\n";
    StderrCapture stderrLines;
    Companions(CheckedPublishing(Request(wrong)), true);
    Open();
    // CheckedPublishing accepts the wrong password, since only the broker can tell. The refusal
    // therefore shows up on the item after connecting, not in a box.
    ASSERT_TRUE(SpinUntil([&] { return Item()->text() == "P&ublish (login refused)"; }))
        << Item()->text().toStdString() << stderrLines.Text();
    EXPECT_TRUE(Item()->isChecked());
    const std::string text = stderrLines.Text();
    EXPECT_EQ(Count(text, "refused"), 1) << text;
    EXPECT_EQ(Count(text, "not-the-password"), 0) << text;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(MonitorPublishTest, ABadUrlOrPasswordFileGivesOneBoxAndNothingIsPublished) {
    Subscriber subscriber(broker.Port(), "none");
    const std::string missing = (broker.Folder() / "no-such-file").string();
    // The first URL has a scheme that is not MQTT and the second request names a missing password
    // file. The third would use plain mqtt with a password to a host that is not loopback. The
    // slash in the fourth's station would make two topic levels out of one.
    const publish::PublishRequest requests[] = {
        {"http://127.0.0.1", "", "", "", ""},
        {Url(), missing, "", "", ""},
        {"mqtt://rec@192.0.2.7", broker.PasswordFile().string(), "", "", ""},
        {Url(), broker.PasswordFile().string(), "bench/1", "", ""},
    };
    for (const publish::PublishRequest& request : requests) {
        // Emptied at the start of each round, so the count below is this request's alone, and the
        // last request's box is still there after the loop.
        boxes.clear();
        StderrCapture stderrLines;
        EXPECT_FALSE(CheckedPublishing(request).has_value()) << request.url;
        ASSERT_EQ(boxes.size(), 1) << request.url;
        EXPECT_TRUE(boxes[0].startsWith("Not publishing: ")) << boxes[0].toStdString();
        const std::string text = stderrLines.Text();
        EXPECT_EQ(Count(text, "not publishing: "), 1) << text;
        EXPECT_EQ(Count(text, "\n"), 1) << text;
        EXPECT_EQ(Count(text, "secret"), 0) << text;
    }
    EXPECT_NE(boxes[0].indexOf("topic level"), -1) << boxes[0].toStdString();

    // The window goes on without publishing, even when asked to from the start.
    Companions(std::nullopt, true);
    EXPECT_FALSE(Item()->isEnabled());
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_EQ(Item()->text(), "P&ublish (no broker set)");
    Open();
    // Waits for a real reading in the window first. By then there would have been something to
    // publish, which gives the empty message list below its meaning.
    ASSERT_TRUE(SpinUntil([&] { return dlg->m_nSpo2 > 0 && dlg->m_nSpo2 <= 100; }));
    EXPECT_EQ(companions->Publish().Control().Running(), nullptr);
    EXPECT_TRUE(subscriber.Messages().empty());
}

// The settings file alone: no window, no broker.
TEST(PublishSettingsTest, TheGroupIsReadWrittenAndWhatItCannotUseIsNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("orteva-dazi.conf");
    // The file does not exist yet, so this also covers the first start of the program.
    EXPECT_EQ(LoadSettings(path).settings.publish, PublishSettings()) << "off by default";

    // Replaces the whole file each time. The QFile closes when the lambda ends, so the next
    // LoadSettings finds all of the text.
    const auto write = [&](const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("[publish]\n"
          "url = mqtts://rec@broker.lab/site\n"
          "password_file = /etc/orteva/broker-password\n"
          "station = bench1\n"
          "module = m1\n"
          "ca_file = /etc/orteva/ca.pem\n"
          "enabled = true\n");
    LoadedSettings loaded = LoadSettings(path);
    EXPECT_TRUE(loaded.problems.isEmpty()) << loaded.problems.join('\n').toStdString();
    const PublishSettings full{
        true, "mqtts://rec@broker.lab/site", "/etc/orteva/broker-password", "bench1",
        "m1", "/etc/orteva/ca.pem"};
    EXPECT_EQ(loaded.settings.publish, full);

    // Written back as read; a value taken away leaves the file.
    Settings settings = loaded.settings;
    settings.publish.module.clear();
    settings.publish.enabled = false;
    ASSERT_FALSE(SaveSettings(settings, path).has_value());
    EXPECT_EQ(LoadSettings(path).settings.publish, settings.publish);
    // Looks into the file itself, because an empty value left there would read back the same as a
    // missing key.
    EXPECT_FALSE(QSettings(path, QSettings::IniFormat).contains("publish/module"));

    // One value that is no boolean and one key the group does not have. Each gives a problem,
    // while the good url beside them is still used and enabled stays false.
    write("[publish]\n"
          "url = mqtt://127.0.0.1\n"
          "enabled = maybe\n"
          "password = hunter2\n");
    loaded = LoadSettings(path);
    EXPECT_EQ(loaded.settings.publish.url, "mqtt://127.0.0.1");
    EXPECT_FALSE(loaded.settings.publish.enabled);
    ASSERT_EQ(loaded.problems.size(), 2) << loaded.problems.join('\n').toStdString();
    EXPECT_NE(loaded.problems.filter("enabled").size(), 0);
    EXPECT_NE(loaded.problems.filter("password").size(), 0);
    EXPECT_EQ(loaded.problems.filter("hunter2").size(), 0) << "the value may be a password";
}

TEST(PublishCommandLineTest, TheCommandLineReplacesTheFilesGroupAndRefusesLoneCompanions) {
    const PublishSettings file{
        false, "mqtt://rec@127.0.0.1:1884", "/etc/orteva/file-password", "file", "", ""};
    const auto parse = [](QStringList arguments) {
        return ParseCommandLine(QStringList{QStringLiteral("orteva-dazi")} + arguments);
    };

    const CommandLine given = parse({"--publish", "mqtt://127.0.0.1:1885", "--station", "cli"});
    ASSERT_FALSE(given.exitCode.has_value());
    // The group is replaced as a whole, not key by key: without --password-file the request has
    // none, although the file names one. Giving --publish also starts publishing, whatever enabled
    // says in the file.
    const MonitorPublishing fromCommandLine = ChoosePublishing(file, given.publish);
    EXPECT_EQ(fromCommandLine.request.url, "mqtt://127.0.0.1:1885");
    EXPECT_EQ(fromCommandLine.request.station, "cli");
    EXPECT_EQ(fromCommandLine.request.passwordFile, "") << "the file's password is for its broker";
    EXPECT_TRUE(fromCommandLine.fromStart);

    // Without publishing options the file's group is used unchanged, and enabled alone decides
    // whether publishing starts at once.
    for (const bool enabled : {false, true}) {
        PublishSettings fileOnly = file;
        fileOnly.enabled = enabled;
        const MonitorPublishing fromFile = ChoosePublishing(fileOnly, parse({}).publish);
        EXPECT_EQ(fromFile.request.url, file.url);
        EXPECT_EQ(fromFile.request.passwordFile, file.passwordFile);
        EXPECT_EQ(fromFile.request.station, "file");
        EXPECT_EQ(fromFile.fromStart, enabled);
    }

    // As the recorder refuses them: exit status 2 before anything else.
    for (const QStringList& refused :
         {QStringList{"--station", "cli"}, QStringList{"--password-file", "/tmp/p"},
          QStringList{"--publish="}, QStringList{"--publish"},
          QStringList{"--publish", "mqtt://a", "--publish", "mqtt://b"}}) {
        StderrCapture quiet;
        // An accepted command line has no exit code and becomes -1 here, so it fails the
        // comparison instead of throwing.
        EXPECT_EQ(parse(refused).exitCode.value_or(-1), 2) << refused.join(' ').toStdString();
    }
}

} // namespace
