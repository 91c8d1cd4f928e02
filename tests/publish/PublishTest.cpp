// Publishing to a real mosquitto: the broker URL, and orteva-dazi-rec --publish against the
// module simulator.
#include "MosquittoBroker.h"
#include "SimProcess.h"
#include "Subscriber.h"

#include "publish/BrokerUrl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// The recorder as a child process; its stderr goes to a file read when asked.
class RecProcess {
public:
    explicit RecProcess(std::vector<std::string> options) {
        m_stderr = fs::temp_directory_path() / ("orteva-pub-rec-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(s_count++));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        options.insert(options.begin(), ORTEVA_REC_EXECUTABLE);
        std::vector<char*> argv;
        for (std::string& option : options) {
            argv.push_back(option.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RecProcess() {
        Signal(SIGKILL);
        Wait();
        fs::remove(m_stderr);
    }
    RecProcess(const RecProcess&) = delete;
    RecProcess& operator=(const RecProcess&) = delete;

    void Signal(int signal) const {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }
    // The exit status (128 + signal when killed), or -1 past the patience.
    int Wait(std::chrono::milliseconds patience = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return m_pid > 0 ? -1 : m_status;
    }
    std::string Stderr() const {
        std::ifstream file(m_stderr);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    static inline int s_count = 0;
    fs::path m_stderr;
    pid_t m_pid = -1;
    int m_status = -1;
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
    std::vector<std::string> Options(std::vector<std::string> more = {}) {
        std::vector<std::string> options{
            "--device",  m_sim.Path(), "--out",           m_out.string(),
            "--publish", Url(),        "--password-file", m_broker.PasswordFile().string(),
            "--station", "bench1",     "--module",        "m1"};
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
    EXPECT_GT(samples, 300u);
    EXPECT_EQ(rec.Stderr().find("not published"), std::string::npos) << rec.Stderr();

    // A subscriber arriving later gets the retained status and numerics.
    Subscriber late(m_broker.Port(), "late");
    ASSERT_TRUE(late.WaitFor([](const auto& messages) {
        return Count(messages, kBase + "status", "offline") > 0 &&
               Count(messages, kBase + "numerics") > 0;
    }));
    EXPECT_TRUE(late.On(kBase + "status").front().retained);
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
    std::this_thread::sleep_for(3s);
    m_broker.Start();
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& messages) { return Count(messages, kBase + "numerics") >= 9; }, 30s))
        << rec.Stderr();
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

} // namespace
