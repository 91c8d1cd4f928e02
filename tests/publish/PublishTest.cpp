// Publishing to a real mosquitto: the broker URL, and orteva-dazi-rec --publish against the
// module simulator.
#include "MosquittoBroker.h"
#include "RecorderProcess.h"
#include "ResidentMemory.h"
#include "SimProcess.h"
#include "Subscriber.h"

#include "publish/BrokerUrl.h"
#include "publish/Publisher.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(BrokerUrlTest, ReadsEveryPartAndRefusesWhatIsNotAUrl) {
    struct Case {
        const char* text;
        bool valid;
        publish::BrokerUrl url;
    };
    const Case cases[] = {
        {"mqtt://broker", true, {false, "", "broker", 1883, "orteva-dazi"}},
        {"mqtts://rec@broker.lab:9883/site/line1",
         true,
         {true, "rec", "broker.lab", 9883, "site/line1"}},
        {"mqtt://[::1]:1884", true, {false, "", "::1", 1884, "orteva-dazi"}},
        {"mqtt://127.0.0.1/plant", true, {false, "", "127.0.0.1", 1883, "plant"}},
        {"http://broker", false, {}},
        {"mqtt://", false, {}},
        {"mqtt://user:pass@broker", false, {}},
        {"mqtt://broker:0", false, {}},
        {"mqtt://broker:65536", false, {}},
        {"mqtt://broker:12x", false, {}},
        {"mqtt://broker:", false, {}},
        {"mqtt://broker/", false, {}},
        {"mqtt://broker/a/#", false, {}},
    };
    for (const Case& c : cases) {
        std::string reason;
        const auto url = publish::ParseBrokerUrl(c.text, reason);
        EXPECT_EQ(url.has_value(), c.valid) << c.text;
        if (url) {
            EXPECT_EQ(*url, c.url) << c.text;
        } else {
            EXPECT_FALSE(reason.empty()) << c.text;
        }
    }
}

TEST(BrokerUrlTest, APasswordCrossesTheNetworkOnlyUnderTls) {
    std::string reason;
    const auto remote = *publish::ParseBrokerUrl("mqtt://rec@10.0.0.5", reason);
    EXPECT_FALSE(publish::ClearTextRefusal(remote, true).empty());
    EXPECT_TRUE(publish::ClearTextRefusal(remote, false).empty());
    EXPECT_TRUE(
        publish::ClearTextRefusal(*publish::ParseBrokerUrl("mqtts://rec@10.0.0.5", reason), true)
            .empty());
    for (const char* loopback :
         {"mqtt://rec@localhost", "mqtt://rec@127.0.0.2", "mqtt://rec@[::1]"}) {
        EXPECT_TRUE(
            publish::ClearTextRefusal(*publish::ParseBrokerUrl(loopback, reason), true).empty())
            << loopback;
    }
}

// The recorder as a child process.
class RecProcess : public RecorderProcess {
public:
    explicit RecProcess(std::vector<std::string> options)
        : RecorderProcess(ORTEVA_REC_EXECUTABLE, std::move(options)) {}
};

QJsonObject Json(const ReceivedMessage& message) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
}

std::size_t Count(const std::vector<ReceivedMessage>& messages, const std::string& topic,
                  const char* state = nullptr) {
    return std::count_if(messages.begin(), messages.end(), [&](const ReceivedMessage& message) {
        return message.topic == topic &&
               (state == nullptr || Json(message)["state"].toString() == state);
    });
}

class PublishTest : public ::testing::Test {
protected:
    std::string Url() const { return "mqtt://rec@127.0.0.1:" + std::to_string(m_broker.Port()); }
    std::string TlsUrl() const {
        return "mqtts://rec@127.0.0.1:" + std::to_string(m_broker.TlsPort());
    }
    std::vector<std::string> Options(std::vector<std::string> more = {}) {
        return OptionsFor(m_sim.Path(), std::move(more));
    }
    std::vector<std::string> OptionsFor(const std::string& device,
                                        std::vector<std::string> more = {}) {
        std::vector<std::string> options{
            "--device",  device,   "--out",           m_out.string(),
            "--publish", Url(),    "--password-file", m_broker.PasswordFile().string(),
            "--station", "bench1", "--module",        "m1"};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }
    void TearDown() override { fs::remove_all(m_out); }

    static inline const std::string kBase = "orteva-dazi/bench1/m1/";
    MosquittoBroker m_broker;
    SimProcess m_sim{ORTEVA_SIM_EXECUTABLE, {}};
    fs::path m_out = m_broker.Folder() / "recording";
};

TEST_F(PublishTest, PublishesStatusNumericsAndEveryPlethSampleBesideTheFiles) {
    Subscriber subscriber(m_broker.Port(), "live");
    ASSERT_TRUE(subscriber.WaitFor([](const auto&) { return true; }));
    std::this_thread::sleep_for(300ms); // subscribed
    RecProcess rec(Options({"--duration", "4"}));
    ASSERT_EQ(rec.Wait(), 0) << rec.Stderr();
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "offline") > 0;
    })) << rec.Stderr();
    EXPECT_TRUE(fs::exists(m_out / "frames.csv"));

    const auto status = subscriber.On(kBase + "status");
    ASSERT_GE(status.size(), 2u);
    const QJsonObject online = Json(status.front());
    EXPECT_EQ(online["state"].toString(), "online");
    EXPECT_EQ(online["program"].toString(), "orteva-dazi-rec");
    EXPECT_EQ(online["device"].toString().toStdString(), m_sim.Path());
    const QRegularExpression isoUtc(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    EXPECT_TRUE(isoUtc.match(online["since"].toString()).hasMatch()) << status.front().payload;

    const auto numerics = subscriber.On(kBase + "numerics");
    ASSERT_GE(numerics.size(), 3u);
    bool valid = false;
    for (const ReceivedMessage& message : numerics) {
        const QJsonObject reading = Json(message);
        EXPECT_TRUE(isoUtc.match(reading["time"].toString()).hasMatch()) << message.payload;
        EXPECT_EQ(reading["spo2"]["unit"].toString(), "%");
        EXPECT_EQ(reading["spo2"]["loinc"].toString(), "59408-5");
        EXPECT_EQ(reading["spo2"]["mdcCode"].toInt(), 150456);
        EXPECT_EQ(reading["pulse"]["unit"].toString(), "/min");
        EXPECT_EQ(reading["pulse"]["loinc"].toString(), "8867-4");
        EXPECT_EQ(reading["pi"]["unit"].toString(), "%");
        EXPECT_EQ(reading["rr"]["unit"].toString(), "ms");
        const QJsonValue spo2 = reading["spo2"]["value"];
        EXPECT_TRUE(spo2.isNull() || (spo2.toDouble() > 0 && spo2.toDouble() <= 100))
            << message.payload;
        valid = valid || !spo2.isNull();
    }
    EXPECT_TRUE(valid);

    // Every message in sequence, none missing while the broker keeps up.
    const auto pleth = subscriber.On(kBase + "pleth");
    ASSERT_GE(pleth.size(), 8u);
    std::size_t samples = 0;
    for (std::size_t i = 0; i < pleth.size(); ++i) {
        const QJsonObject batch = Json(pleth[i]);
        EXPECT_EQ(batch["sequence"].toInteger(), static_cast<qint64>(i));
        samples += static_cast<std::size_t>(batch["samples"].toArray().size());
        EXPECT_FALSE(pleth[i].retained);
    }
    // Each frame of the recording, the last ones too, is one sample.
    std::ifstream frames(m_out / "frames.csv");
    std::size_t rows = 0;
    for (std::string line; std::getline(frames, line);) {
        ++rows;
    }
    EXPECT_GT(samples, 300u);
    EXPECT_EQ(samples + 1, rows); // and the header
    EXPECT_EQ(rec.Stderr().find("not published"), std::string::npos) << rec.Stderr();

    // A subscriber arriving later gets the retained status and numerics.
    Subscriber late(m_broker.Port(), "late");
    ASSERT_TRUE(late.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "offline") > 0 &&
               Count(messages, kBase + "numerics") > 0;
    }));
    EXPECT_TRUE(late.On(kBase + "status").front().retained);
}

// Reads of four samples every 20 ms (200 a second): a message goes out at the read that would
// otherwise keep its oldest sample past the period, so twelve reads make a message, and its rate
// is the samples' own though each read brings several at once.
TEST_F(PublishTest, APlethMessageKeepsNoSamplePastThePeriodAndStatesTheSamplesRate) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    Subscriber subscriber(m_broker.Port(), "batches");
    std::string reason;
    publish::Publisher::Options options;
    options.url = *publish::ParseBrokerUrl(Url(), reason);
    options.password = publish::ReadPasswordFile(m_broker.PasswordFile(), reason);
    options.station = "bench1";
    options.module = "m1";
    publish::Publisher publisher(options);
    ASSERT_EQ(publisher.Start(), "");
    const auto opened = std::chrono::steady_clock::now();
    publisher.ConnectionOpened(opened);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "status", "online") > 0; }));

    constexpr int kReads = 12 * 5;
    protocol::DecodedFrame frame;
    frame.status = protocol::kStatusSensorOk | protocol::kStatusFingerOk;
    for (int read = 0; read < kReads; ++read) {
        for (std::uint32_t sample = 0; sample < 4; ++sample) {
            frame.pleth = sample;
            publisher.Frame(frame, opened + read * 20ms);
        }
    }
    publisher.ConnectionClosed(opened + kReads * 20ms);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "pleth") == 5; }));

    const auto pleth = subscriber.On(kBase + "pleth");
    for (std::size_t i = 0; i < pleth.size(); ++i) {
        const QJsonObject batch = Json(pleth[i]);
        EXPECT_EQ(batch["samples"].toArray().size(), 48) << pleth[i].payload;
        if (i + 1 < pleth.size()) {
            EXPECT_NEAR(batch["rate"].toDouble(), 200.0, 0.01) << pleth[i].payload;
            const auto first = [&](std::size_t index) {
                return QDateTime::fromString(Json(pleth[index])["time"].toString(),
                                             Qt::ISODateWithMs);
            };
            EXPECT_EQ(first(i).msecsTo(first(i + 1)), 240) << i;
        }
    }
}

TEST_F(PublishTest, TheBrokerSaysOfflineWhenTheRecorderIsKilled) {
    Subscriber subscriber(m_broker.Port(), "will");
    RecProcess rec(Options());
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "online") > 0;
    })) << rec.Stderr();
    rec.Signal(SIGKILL);
    EXPECT_EQ(rec.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "status", "offline") > 0; }));
}

TEST_F(PublishTest, ARefusedLoginEndsTheRecorderWithAClearLine) {
    const fs::path wrong = m_broker.Folder() / "wrong";
    std::ofstream(wrong) << "not-the-password\n";
    std::vector<std::string> options = Options();
    *std::find(options.begin(), options.end(), m_broker.PasswordFile().string()) = wrong.string();
    RecProcess rec(options);
    EXPECT_EQ(rec.Wait(), 1);
    EXPECT_NE(rec.Stderr().find("refused"), std::string::npos) << rec.Stderr();
    EXPECT_EQ(rec.Stderr().find("not-the-password"), std::string::npos);
}

TEST_F(PublishTest, ABadUrlOrPasswordFileIsRefusedBeforeAnythingOpens) {
    const std::vector<std::vector<std::string>> refused{
        {"--publish", "http://127.0.0.1"},
        {"--password-file", (m_broker.Folder() / "missing").string()},
        {"--publish", "mqtt://rec@192.0.2.1"}, // a password in clear text off the loopback
        {"--module", "a/b"},
    };
    for (const auto& change : refused) {
        std::vector<std::string> options = Options();
        *(std::find(options.begin(), options.end(), change[0]) + 1) = change[1];
        RecProcess rec(options);
        EXPECT_EQ(rec.Wait(), 2) << change[1];
        const std::string text = rec.Stderr();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_FALSE(fs::exists(m_out)) << change[1];
    }
}

TEST_F(PublishTest, NumericsAndEventsWaitWhileTheBrokerIsDown) {
    Subscriber subscriber(m_broker.Port(), "restart");
    RecProcess rec(Options());
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "numerics") >= 2;
    })) << rec.Stderr();
    m_broker.Stop();
    m_broker.ForgetRetained();
    std::this_thread::sleep_for(3s);
    m_broker.Start();
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "numerics") >= 9; }, 30s))
        << rec.Stderr();
    // The restarted broker kept nothing: the status is said again, retained for a newcomer.
    Subscriber newcomer(m_broker.Port(), "newcomer");
    EXPECT_TRUE(newcomer.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "online") > 0;
    })) << rec.Stderr();
    rec.Signal(SIGTERM);
    EXPECT_EQ(rec.Wait(), 0) << rec.Stderr();
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "status", "offline") > 0; }));

    // One message a second, none lost: consecutive times 1 s apart.
    std::vector<qint64> times;
    for (const ReceivedMessage& message : subscriber.On(kBase + "numerics")) {
        times.push_back(QDateTime::fromString(Json(message)["time"].toString(), Qt::ISODateWithMs)
                            .toMSecsSinceEpoch());
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i] - times[i - 1], 1000) << i;
    }
    EXPECT_NE(rec.Stderr().find("lost"), std::string::npos) << rec.Stderr();
}

TEST_F(PublishTest, OverTlsTheGivenAuthorityIsTrustedAndNoOtherIs) {
    Subscriber subscriber(m_broker.Port(), "tls");
    std::vector<std::string> options = Options({"--ca-file", m_broker.CaFile().string()});
    *(std::find(options.begin(), options.end(), "--publish") + 1) = TlsUrl();
    {
        RecProcess rec(options);
        ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) {
            return Count(messages, kBase + "numerics") >= 2 && Count(messages, kBase + "pleth") > 0;
        })) << rec.Stderr();
        rec.Signal(SIGTERM);
        EXPECT_EQ(rec.Wait(), 0) << rec.Stderr();
    }

    // The system's authorities do not know the test's: refused as a wrong login is.
    fs::remove_all(m_out);
    options.erase(options.end() - 2, options.end());
    RecProcess rec(options);
    EXPECT_EQ(rec.Wait(), 1) << rec.Stderr();
    const std::string text = rec.Stderr();
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    EXPECT_EQ(text.find("publishing to"), std::string::npos) << text;
}

// Frames flooding in while the broker hangs: the pleth is dropped and counted, the recorder's
// memory stays flat, and once the broker is back every second of numerics and every event is
// published.
TEST_F(PublishTest, AFloodIntoAHungBrokerCostsPlethOnlyAndNoMemory) {
    // The flood starts with the recorder's first command; a finger taken off and put back now
    // and then gives events all through it. The recorder opens the module through a link of the
    // test's own: once the flood ends and the link goes, it tries again and finds nothing, where
    // the port's own name may by then be another test's port.
    const std::string link = (m_broker.Folder() / "module").string();
    SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--flood", "--frames", "100000", "--start-on-command",
                                           "--script", "normal:40,finger-off:20", "--link", link});
    Subscriber subscriber(m_broker.Port(), "flood");
    ASSERT_TRUE(subscriber.WaitFor([](const auto&) { return true; }));
    std::this_thread::sleep_for(300ms); // subscribed
    // It takes the recorder's connection but answers nothing.
    ::kill(m_broker.Pid(), SIGSTOP);
    RecProcess rec(OptionsFor(link, {"--avg", "4", "--reconnect"}));
    std::this_thread::sleep_for(300ms);
    const std::uint64_t before = ResidentKib(rec.Pid());
    std::uint64_t largest = before;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(100ms);
        largest = std::max(largest, ResidentKib(rec.Pid()));
    }
    ::kill(m_broker.Pid(), SIGCONT);
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "online") > 0;
    })) << rec.Stderr();
    std::this_thread::sleep_for(1s);
    rec.Signal(SIGTERM);
    ASSERT_EQ(rec.Wait(), 0) << rec.Stderr();
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "status", "offline") > 0; }));

    EXPECT_LT(largest - before, 64u * 1024u) << "KiB, from " << before;
    const std::string text = rec.Stderr();
    std::smatch dropped;
    ASSERT_TRUE(std::regex_search(text, dropped,
                                  std::regex(R"(not published: (\d+) pleth samples, 0 numerics)")))
        << text;
    EXPECT_GT(std::stoull(dropped[1]), 0u);

    // Every second of trend.csv is one numerics message.
    std::set<QString> times;
    for (const ReceivedMessage& message : subscriber.On(kBase + "numerics")) {
        times.insert(Json(message)["time"].toString());
    }
    std::ifstream trend(m_out / "trend.csv");
    std::size_t seconds = 0;
    for (std::string line; std::getline(trend, line);) {
        ++seconds;
    }
    EXPECT_EQ(times.size() + 1, seconds); // and the header

    // Each change of the finger in frames.csv is one event, in order.
    std::vector<std::string> written;
    std::ifstream frames(m_out / "frames.csv");
    std::string line;
    std::getline(frames, line);
    const auto statusColumn = QString::fromStdString(line).split(',').indexOf("status");
    ASSERT_GE(statusColumn, 0) << line;
    bool fingerIn = true;
    while (std::getline(frames, line)) {
        const auto cells = QString::fromStdString(line).split(',');
        const bool now = (cells[statusColumn].toUInt(nullptr, 16) & 0x02) != 0;
        if (now != fingerIn) {
            written.push_back(now ? "finger-on" : "finger-off");
            fingerIn = now;
        }
    }
    std::vector<std::string> published;
    for (const ReceivedMessage& message : subscriber.On(kBase + "events")) {
        const QString kind = Json(message)["kind"].toString();
        if (kind.startsWith("finger")) {
            published.push_back(kind.toStdString());
        }
    }
    EXPECT_GT(written.size(), 4u);
    EXPECT_EQ(published, written);
}

} // namespace
