/*
 * Keeps one command for each kind of setting, sorted by SettingOf: a later one replaces the
 * former, so a replay sends at most two commands, however many were sent.
 */
#include "comm/SentSettings.h"

void SentSettings::Clear() {
    m_averaging.reset();
    m_gain.reset();
}

void SentSettings::Remember(protocol::DeviceCommand command) {
    switch (protocol::SettingOf(command)) {
    case protocol::ModuleSetting::Averaging:
        m_averaging = command;
        break;
    case protocol::ModuleSetting::Gain:
        m_gain = command;
        break;
    // Commands that belong to neither setting are not replayed.
    case protocol::ModuleSetting::None:
        break;
    }
}

std::vector<protocol::DeviceCommand> SentSettings::Commands() const {
    std::vector<protocol::DeviceCommand> commands;
    for (const auto& sent : {m_averaging, m_gain}) {
        if (sent) {
            commands.push_back(*sent);
        }
    }
    return commands;
}
