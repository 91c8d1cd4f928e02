// The board's command line and [board] settings: the command line wins, the broker's rules hold.
#include "tools/board/BoardOptions.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Joins the two steps the tests need: the arguments are parsed first, and only if that works are
// they merged with the settings. Either step may fail, giving an empty result with its explanation
// in reason. The arguments are views, so their text must live until the call returns.
std::optional<board::BoardSubscriber::Options> Options(std::vector<std::string_view> arguments,
                                                       const BoardSettings& settings,
                                                       std::string& reason) {
    const auto commandLine = board::ParseBoardArguments(arguments, reason);
    if (!commandLine) {
        return std::nullopt;
    }
    return board::SubscriptionOptions(*commandLine, settings, reason);
}

// Tries three sources in turn: settings alone, arguments alone, and neither, which leaves the
// defaults localhost and orteva-dazi.
TEST(BoardOptionsTest, TheCommandLineWinsOverTheSettings) {
    const auto password = std::filesystem::temp_directory_path() / "orteva-board-password";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Its line end is not part of the password.
    std::ofstream(password) << "secret\n";
    // The prefix setting is empty here, so the prefix comes from the path of the broker's URL,
    // "site".
    BoardSettings settings{"mqtt://saved@127.0.0.1:1999/site", "",
                           QString::fromStdString(password.string()), ""};
    std::string reason;
    auto options = Options({}, settings, reason);
    ASSERT_TRUE(options) << reason;
    EXPECT_EQ(options->url.host, "127.0.0.1");
    EXPECT_EQ(options->url.prefix, "site");
    EXPECT_EQ(options->password, "secret");

    options = Options({"--broker", "mqtt://broker.lab:1884", "--prefix", "plant/a"}, {}, reason);
    ASSERT_TRUE(options) << reason;
    EXPECT_EQ(options->url.host, "broker.lab");
    EXPECT_EQ(options->url.port, 1884);
    EXPECT_EQ(options->url.prefix, "plant/a");
    EXPECT_FALSE(options->password);

    options = Options({}, {}, reason);
    ASSERT_TRUE(options) << reason;
    EXPECT_EQ(options->url.host, "localhost");
    EXPECT_EQ(options->url.prefix, "orteva-dazi");
    std::filesystem::remove(password);
}

TEST(BoardOptionsTest, RefusesWhatCannotBeUsed) {
    const auto password = std::filesystem::temp_directory_path() / "orteva-board-password2";
    std::ofstream(password) << "secret\n";
    const std::vector<std::vector<std::string_view>> refused{
        {"--broker", "http://x"},
        {"--prefix", "a/+"},
        {"--prefix", "/a"},
        {"--bogus"},
        {"--broker", "mqtt://u@10.0.0.5", "--password-file", password.c_str()}, // clear text
        {"--broker", "mqtt://10.0.0.5", "--password-file", "/nonexistent/file"},
        {"--broker", "mqtt://localhost", "--password-file", password.c_str()}, // no user
    };
    for (const auto& arguments : refused) {
        // A fresh string for each row, so the text of an earlier refusal cannot satisfy the check
        // below.
        std::string reason;
        EXPECT_FALSE(Options(arguments, {}, reason)) << arguments.front();
        EXPECT_FALSE(reason.empty()) << arguments.front();
    }
    std::string reason;
    // The same user, host and password file as a refused row, with only mqtt changed to mqtts:
    // encryption makes the difference.
    EXPECT_TRUE(Options({"--broker", "mqtts://u@10.0.0.5", "--password-file", password.c_str()}, {},
                        reason))
        << reason;
    std::filesystem::remove(password);
}

TEST(BoardOptionsTest, TheSettingsFileGivesTheBoardGroup) {
    const auto path = std::filesystem::temp_directory_path() / "orteva-board-settings.conf";
    // Two entries are wrong on purpose, an unknown key and an empty ca_file. Each must be reported
    // without costing the good values around it.
    std::ofstream(path) << "[alarms]\nspo2_low=92\n[board]\nbroker=mqtt://lab@127.0.0.1\n"
                           "prefix=site/a\npassword_file=/etc/board.pass\ncolour=red\nca_file=\n";
    const LoadedSettings loaded = LoadSettings(QString::fromStdString(path.string()));
    EXPECT_EQ(loaded.settings.board,
              (BoardSettings{"mqtt://lab@127.0.0.1", "site/a", "/etc/board.pass", ""}));
    EXPECT_EQ(loaded.settings.alarms.spo2Low.limit, 92);
    ASSERT_EQ(loaded.problems.size(), 2);
    // filter keeps the entries containing the word. One match for each word in a list of two means
    // each bad entry has its own report.
    EXPECT_TRUE(loaded.problems.filter("colour").size() == 1)
        << loaded.problems.join('\n').toStdString();
    EXPECT_TRUE(loaded.problems.filter("ca_file").size() == 1);
    std::filesystem::remove(path);
}

} // namespace
