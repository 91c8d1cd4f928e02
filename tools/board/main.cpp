// orteva-dazi-board: every module published to an MQTT broker in one window.
#include "args/Refusal.h"
#include "board/ui/BoardWindow.h"
#include "res/BoardIcon.h"
#include "settings/Settings.h"
#include "tools/board/BoardOptions.h"
#include "version/Version.h"

#include <QApplication>

#include <cstdio>
#include <memory>

// Help and version answer before the settings file is read, so a broken file cannot hold them up.
// The options are also settled before QApplication exists, so a refusal needs no display.
int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::string reason;
    const auto commandLine = board::ParseBoardArguments(arguments, reason);
    if (!commandLine) {
        return args::Refuse("orteva-dazi-board", reason, board::kBoardUsageLine);
    }
    if (commandLine->help) {
        std::printf("%s\n%s", board::kBoardUsageLine, board::kBoardUsage);
        return 0;
    }
    if (commandLine->version) {
        std::printf("orteva-dazi-board %s\n", kOrtevaVersion);
        return 0;
    }
    const LoadedSettings loaded = LoadSettings(SettingsFilePath());
    // Problems in the settings file are only reported; the run goes on with the settings that were
    // loaded.
    for (const QString& problem : loaded.problems) {
        std::fprintf(stderr, "orteva-dazi-board: %s\n", qPrintable(problem));
    }
    const auto options = board::SubscriptionOptions(*commandLine, loaded.settings.board, reason);
    if (!options) {
        std::fprintf(stderr, "orteva-dazi-board: %s\n", reason.c_str());
        return args::kRefusedStatus;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(LoadBoardIcon());
    board::BoardWindow window(options->url.prefix);
    // Declared after the window because both handlers hold a reference to it: when Start fails,
    // the return destroys the subscriber first and the window after it.
    auto subscriber = std::make_unique<board::BoardSubscriber>(*options);
    subscriber->SetMessagesHandler([&window](std::vector<board::ReceivedMessage> messages) {
        window.Receive(std::move(messages));
    });
    subscriber->SetStateHandler(
        [&window](board::BoardSubscriber::State state, const std::string& text) {
            window.BrokerState(state, text);
        });
    if (const std::string failure = subscriber->Start(); !failure.empty()) {
        std::fprintf(stderr, "orteva-dazi-board: %s\n", failure.c_str());
        return 1;
    }
    window.show();
    const int status = app.exec();
    // Ended while the window still exists, since the handlers refer to it, and only after the
    // event loop has returned.
    board::BoardSubscriber::End(std::move(subscriber));
    return status;
}
