// The board window against a real mosquitto, with simulated modules recorded and published by
// orteva-dazi-rec: tiles appear with the values the modules sent, an alarm colours its tile, a
// recorder killed goes offline by its last will, the event list and a module's detail.
#include "MosquittoBroker.h"
#include "RecorderProcess.h"
#include "SimProcess.h"
#include "Subscriber.h"

#include "board/BoardSubscriber.h"
#include "board/ui/BoardWindow.h"
#include "board/ui/EventList.h"
#include "board/ui/ModuleDetail.h"
#include "board/ui/ModuleTile.h"
#include "board/ui/TileGrid.h"
#include "trends/ui/TrendsWindow.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The longest wait for a condition. qWaitFor returns as soon as it holds, so the full 30 seconds
// are spent only on a failure.
constexpr int kPatienceMs = 30000;

// A simulated module and the recorder that publishes it as <station>/<module>.
struct PublishedModule {
    // The recorder gets the simulator's path as its device and a folder of its own, such as
    // bench1-m1, so recorders do not mix their output. XDG_CONFIG_HOME selects the settings it
    // runs with, which is how a test makes one recorder alarm and another not.
    PublishedModule(const MosquittoBroker& broker, const std::string& station,
                    const std::string& module, std::vector<std::string> simOptions,
                    const fs::path& config)
        : sim(ORTEVA_SIM_EXECUTABLE, std::move(simOptions)),
          rec(ORTEVA_REC_EXECUTABLE,
              {"--device", sim.Path(), "--out",
               (broker.Folder() / (station + "-" + module)).string(), "--publish",
               "mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()), "--password-file",
               broker.PasswordFile().string(), "--station", station, "--module", module},
              {"XDG_CONFIG_HOME=" + config.string()}) {}
    // Must stay declared before rec. Members are built in this order, and the recorder's arguments
    // call sim.Path(); they are destroyed in reverse, so the recorder ends before its device goes
    // away.
    SimProcess sim;
    RecorderProcess rec;
};

struct ModuleSetup {
    std::string station;
    std::string module;
    std::vector<std::string> simOptions;
    bool alarming = false; // its recorder raises the SpO2 alarm at once
};

class BoardWindowTest : public ::testing::Test {
protected:
    // Prepares both settings folders and connects subscriber and window, but does not start the
    // subscriber. Start does that, so each test chooses its own modules.
    BoardWindowTest() {
        // The alarming recorders' SpO2 limit is above the simulator's top SpO2.
        fs::create_directories(m_alarming / "orteva-dazi");
        // With a delay of 0 the alarm does not have to wait for the value to stay low. The file is
        // closed at the end of this statement, before a recorder is started to read it.
        std::ofstream(m_alarming / "orteva-dazi" / "orteva-dazi.conf")
            << "[alarms]\nspo2_low=99\nspo2_low_delay=0\n";
        // This folder stays empty, so the other recorders run on defaults and not on the settings
        // of whoever runs the tests.
        fs::create_directories(m_plain);
        std::string reason;
        m_subscriber = std::make_unique<board::BoardSubscriber>(board::BoardSubscriber::Options{
            *publish::ParseBrokerUrl("mqtt://rec@127.0.0.1:" + std::to_string(m_broker.Port()),
                                     reason),
            MosquittoBroker::kPassword, ""});
        m_subscriber->SetMessagesHandler([this](std::vector<board::ReceivedMessage> messages) {
            m_window.Receive(std::move(messages));
        });
        m_subscriber->SetStateHandler(
            [this](board::BoardSubscriber::State state, const std::string& text) {
                m_window.BrokerState(state, text);
            });
        m_window.show();
    }

    // The board reads before the modules start: events are not retained.
    void Start(const std::vector<ModuleSetup>& setups) {
        // Starts the subscription, waits until the window says it is reading, and only then
        // launches the modules.
        ASSERT_EQ(m_subscriber->Start(), "");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_window.findChild<QLabel*>("connection")->text().startsWith("reading ");
            },
            kPatienceMs));
        for (const ModuleSetup& setup : setups) {
            // The modules keep the order of the setups, and the tests rely on that when they pick
            // one to kill by its index.
            m_modules.push_back(std::make_unique<PublishedModule>(
                m_broker, setup.station, setup.module, setup.simOptions,
                setup.alarming ? m_alarming : m_plain));
        }
    }
    // The three modules of bench1: m2 in the desat scenario and alarming.
    void StartBench() {
        // The indexes in m_modules are 0 for m1, 1 for m2 and 2 for m3.
        Start({{"bench1", "m1", {}},
               {"bench1", "m2", {"--scenario", "desat"}, true},
               {"bench1", "m3", {}}});
    }

    // Finds a tile by its object name, for example "tile:bench1/m1". The result is null while the
    // window has no such tile, and the waits use that to see it appear.
    board::ModuleTile* Tile(const QString& name) {
        return m_window.findChild<board::ModuleTile*>(QStringLiteral("tile:") + name);
    }
    board::ModuleTile* Tile(const char* module) { return Tile(QStringLiteral("bench1/") + module); }
    // Gives an empty text while the tile is missing, so it can be polled in a wait before the tile
    // exists.
    QString Text(const char* module, const char* label) {
        board::ModuleTile* tile = Tile(module);
        return tile == nullptr ? QString() : tile->findChild<QLabel*>(label)->text();
    }
    // Uses the tile without a null check, so wait for the tile before calling this.
    QColor Colour(const char* module) { return Tile(module)->palette().color(QPalette::Window); }
    // The spo2 of the module's last numerics on the broker, as the tile shows it.
    QString LastSpo2(const char* module) {
        // m_watcher is a client of its own, so the tile is compared with what went over the broker
        // and not with the board's own reading of it.
        const auto numerics =
            m_watcher.On(std::string("orteva-dazi/bench1/") + module + "/numerics");
        // An empty text means that nothing has arrived yet, unlike "--", which stands for a value
        // sent as null.
        if (numerics.empty()) {
            return {};
        }
        const QJsonObject last =
            QJsonDocument::fromJson(QByteArray::fromStdString(numerics.back().payload)).object();
        const QJsonValue value = last["spo2"]["value"];
        // Rounded to whole numbers as on the tile: 97.0 becomes "97".
        return value.isNull() ? QStringLiteral("--") : QString::number(value.toDouble(), 'f', 0);
    }

    // Declared first because the folders and the watcher below are built from it; it is also
    // destroyed last, after everything that talks to it.
    MosquittoBroker m_broker;
    const fs::path m_alarming = m_broker.Folder() / "alarming";
    const fs::path m_plain = m_broker.Folder() / "plain";
    Subscriber m_watcher{m_broker.Port(), "watcher"};
    std::vector<std::unique_ptr<PublishedModule>> m_modules;
    board::BoardWindow m_window{"orteva-dazi"};
    // Declared last so that it is destroyed first: its handlers call into m_window, which must
    // still exist then.
    std::unique_ptr<board::BoardSubscriber> m_subscriber;
};

// Follows one bench from the first tiles to a module's detail. The steps build on each other: the
// alarm must have come before the event list is searched for SpO2, and m3 must have died before
// its offline entry is expected on top.
TEST_F(BoardWindowTest, ShowsEveryModuleItsAlarmAndTheOneThatDied) {
    StartBench();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Tile("m1") && Tile("m2") && Tile("m3"); }, kPatienceMs))
        << m_modules[0]->rec.Stderr();
    // In order, named for assistive technology.
    const auto tiles = m_window.findChildren<board::ModuleTile*>();
    // Exactly three, so repeated messages from a module update its tile and do not add another.
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(Tile("m1")->accessibleName(), "bench1/m1");
    EXPECT_EQ(Text("m2", "station"), "bench1");
    EXPECT_EQ(Text("m2", "module"), "m2");
    EXPECT_EQ(Tile("m1")->findChild<QLabel*>("spo2")->accessibleDescription(), "SpO2 (%)");

    for (const char* module : {"m1", "m2", "m3"}) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The value keeps changing, so the sent and the shown one are both read afresh at
                // each poll. The check for an empty text keeps two missing values from counting as
                // equal.
                const QString sent = LastSpo2(module);
                return !sent.isEmpty() && Text(module, "spo2") == sent;
            },
            kPatienceMs))
            << module << ": " << Text(module, "spo2").toStdString() << " against "
            << LastSpo2(module).toStdString();
        EXPECT_EQ(Text(module, "presence"), "online") << module;
        EXPECT_TRUE(Text(module, "age").endsWith("s ago")) << Text(module, "age").toStdString();
    }
    EXPECT_TRUE(Text("m1", "pi").startsWith("PI ")) << Text("m1", "pi").toStdString();
    EXPECT_FALSE(Text("m1", "status").isEmpty());

    // The desat module's alarm, from its events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Colour("m2") == kAlarmBannerColour; }, kPatienceMs));
    EXPECT_EQ(Text("m2", "alarm"), "ALARM: SpO2 low");
    EXPECT_NE(Colour("m1"), kAlarmBannerColour);
    EXPECT_TRUE(Text("m1", "alarm").isEmpty());

    // Every trace moves.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // One trace that stands still is enough to go on waiting; every module must reach 10
            // advances.
            for (const auto& [key, module] : m_window.Board().Modules()) {
                if (module.trace.Advances() < 10) {
                    return false;
                }
            }
            return true;
        },
        kPatienceMs));

    // A recorder killed: the broker's last will says offline, and the tile goes grey.
    const QColor live = Colour("m3");
    // SIGKILL cannot be caught, so the recorder has no chance to say goodbye itself.
    m_modules[2]->rec.Signal(SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("m3", "presence").startsWith("offline since "); },
                                kPatienceMs))
        << Text("m3", "presence").toStdString();
    EXPECT_NE(Colour("m3"), live);
    EXPECT_NE(Colour("m3"), kAlarmBannerColour);
    EXPECT_EQ(Text("m1", "presence"), "online");

    // The event list: newest first, every module, and one module by the filter.
    auto* list = m_window.findChild<QTableView*>("events");
    const QAbstractItemModel* rows = list->model();
    // Reads the whole column from the model on each call, so the same helper serves inside a wait
    // and after the filter has changed. Column 1 names the module and column 2 tells the event.
    const auto column = [&](int index) {
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row) {
            texts << rows->index(row, index).data().toString();
        }
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return column(1).contains("bench1/m3"); }, kPatienceMs));
    EXPECT_EQ(column(2).front(), "offline");
    EXPECT_EQ(column(1).front(), "bench1/m3");
    EXPECT_TRUE(column(2).filter("SpO2").size() >= 1) << column(2).join(", ").toStdString();
    auto* filter = m_window.findChild<QComboBox*>("eventFilter");
    // Four entries: one for all modules, at index 0, and one for each of the three.
    ASSERT_EQ(filter->count(), 4);
    filter->setCurrentIndex(filter->findText("bench1/m2"));
    // Without a row the comparison below would hold as 0 == 0 and prove nothing.
    ASSERT_GT(rows->rowCount(), 0);
    EXPECT_EQ(column(1).filter("bench1/m2").size(), rows->rowCount());
    filter->setCurrentIndex(0);
    EXPECT_TRUE(column(1).contains("bench1/m1"));

    // The detail of the desat module on a double-click: its charts and its events alone.
    QTest::mouseDClick(Tile("m2"), Qt::LeftButton);
    auto* detail = m_window.findChild<board::ModuleDetail*>("detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->Key(), (board::ModuleKey{"bench1", "m2"}));
    EXPECT_NE(detail->findChild<QWidget*>("spo2Chart"), nullptr);
    EXPECT_NE(detail->findChild<QWidget*>("pulseChart"), nullptr);
    // The window and the detail each have a table named "events", so this search starts at the
    // detail to get the right one.
    const QAbstractItemModel* own = detail->findChild<QTableView*>("events")->model();
    // Makes sure the loop below has rows to check.
    ASSERT_GT(own->rowCount(), 0);
    for (int row = 0; row < own->rowCount(); ++row) {
        EXPECT_EQ(own->index(row, 1).data().toString(), "bench1/m2");
    }
    EXPECT_EQ(m_window.OpenDetail({"bench1", "m2"}), detail); // raised, not opened twice
}

// Stops the broker under a running board and starts it again, with the window, the subscriber and
// the modules left in place.
TEST_F(BoardWindowTest, ABrokerAwayShowsTheBannerAndGreysTheTilesUntilItIsBack) {
    StartBench();
    // The colour kept below must be that of an online tile, since the end of the test compares
    // with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tile("m1") && Text("m1", "presence") == "online"; },
                                kPatienceMs));
    auto* banner = m_window.findChild<QLabel*>("banner");
    EXPECT_FALSE(banner->isVisible());
    const QString spo2 = Text("m1", "spo2");
    const QColor live = Colour("m1");

    m_broker.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, kPatienceMs));
    EXPECT_TRUE(banner->text().startsWith("broker unreachable since "))
        << banner->text().toStdString();
    // The tile changes colour because the board lost the broker; the module itself was not
    // touched.
    EXPECT_NE(Colour("m1"), live);
    EXPECT_FALSE(Text("m1", "spo2").isEmpty()); // the last values stay

    m_broker.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, kPatienceMs));
    // The board and the recorder each reconnect on their own, so a hidden banner does not yet mean
    // that m1 is online again. Hence a second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("m1", "presence") == "online"; }, kPatienceMs))
        << Text("m1", "presence").toStdString() << "; "
        << m_window.findChild<QLabel*>("connection")->text().toStdString();
    EXPECT_EQ(Colour("m1"), live);
}

// Nine modules on three stations, one alarming and one killed; the window grabbed when
// ORTEVA_BOARD_SCREENSHOT names a file.
TEST_F(BoardWindowTest, NineModulesOnThreeStations) {
    // Three modules to a station, in order: index 1 is the alarming line-1/COM2, and index 7, 2 *
    // 3 + 1, is line-3/COM2, which is killed below.
    Start({{"line-1", "COM1", {}},
           {"line-1", "COM2", {"--scenario", "desat"}, true},
           {"line-1", "COM3", {"--scenario", "motion"}},
           {"line-2", "COM1", {"--spo2", "96", "--pulse", "81"}},
           {"line-2", "COM2", {}},
           {"line-2", "COM3", {"--scenario", "finger-off"}},
           {"line-3", "COM1", {"--spo2", "99", "--pulse", "64"}},
           {"line-3", "COM2", {}},
           {"line-3", "COM3", {"--pulse", "92"}}});
    m_window.resize(1100, 900);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window.findChildren<board::ModuleTile*>().size() == 9; }, kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Tile(QStringLiteral("line-1/COM2"))->palette().color(QPalette::Window) ==
                   kAlarmBannerColour;
        },
        kPatienceMs));
    auto* died = Tile(QStringLiteral("line-3/COM2"));
    // Waits for a real number before the kill, so the tile that goes offline is one that has shown
    // values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return died->findChild<QLabel*>("spo2")->text() != "--"; },
                                kPatienceMs));
    m_modules[7]->rec.Signal(SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return died->findChild<QLabel*>("presence")->text().startsWith("offline since "); },
        kPatienceMs));
    // The grid reflows with the width: as many in a row as it holds, in order.
    auto* grid = m_window.findChild<board::TileGrid*>("tiles");
    // Gives the top edge of each tile in the grid's order. Tiles with the same number stand in the
    // same row, and it is read anew on each call because resizing moves them.
    const auto rowsOf = [&] {
        std::vector<int> rows;
        for (const auto& [key, tile] : grid->Tiles()) {
            rows.push_back(tile->y());
        }
        return rows;
    };
    const int narrow = grid->Columns();
    ASSERT_GE(narrow, 1);
    // Fewer columns than tiles means that there is a second row, so index narrow below is valid.
    ASSERT_LT(narrow, 9);
    // With 4 columns, for example, tiles 0 and 3 share the first row and tile 4 begins the next
    // one, further down.
    EXPECT_EQ(rowsOf()[0], rowsOf()[narrow - 1]);
    EXPECT_LT(rowsOf()[0], rowsOf()[narrow]);
    m_window.resize(1700, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->Columns() > narrow; }, 5000));
    // The column count may change before the tiles have been moved, so the event loop gets a
    // moment before their positions are read.
    QTest::qWait(100);
    // The tile that began the second row before now fits into the first.
    EXPECT_EQ(rowsOf()[0], rowsOf()[narrow]);
    m_window.resize(860, 1000); // three rows of three for the picture
    // Unset and empty both mean no picture, and then the five-second wait is left out too.
    if (const QByteArray shot = qgetenv("ORTEVA_BOARD_SCREENSHOT"); !shot.isEmpty()) {
        QTest::qWait(5000); // the traces sweep across
        EXPECT_TRUE(m_window.grab().save(QString::fromLocal8Bit(shot)));
    }
}

// Needs no broker: the messages are handed straight to the window, and the results are read right
// after the call.
TEST(BoardWindowPayloadTest, SkippedPayloadsAreCountedInTheStatusBar) {
    board::BoardWindow window("orteva-dazi");
    // Two of the four count as skipped: the broken numerics and the run of 200,000 brackets that
    // are never closed. The broken payload under "elsewhere" is not the board's, so it does not
    // count, and the last one is valid.
    window.Receive({{"orteva-dazi/s/m/numerics", "{broken", false},
                    {"orteva-dazi/s/m/pleth", std::string(200000, '['), false},
                    {"elsewhere/s/m/numerics", "{broken", false},
                    {"orteva-dazi/s/m/status",
                     R"({"state":"online","since":"2026-12-16T07:13:02.120Z"})", true}});
    EXPECT_EQ(window.Board().Skipped(), 2u);
    EXPECT_EQ(window.findChild<QLabel*>("skipped")->text(), "skipped payloads: 2");
    // The valid status stands behind the bad ones in the same batch, so its tile shows that a
    // skipped payload does not stop the rest.
    EXPECT_NE(window.findChild<board::ModuleTile*>("tile:s/m"), nullptr);
}

} // namespace
