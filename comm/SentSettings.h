#pragma once

#include "protocol/DeviceCommand.h"

#include <optional>
#include <vector>

// The last averaging and gain commands sent on a connection, to set the module so again when
// its device comes back after a replug.
class SentSettings {
public:
    void Clear();
    // Kept whether or not it could go now: the module is to be set so once it is back.
    void Remember(protocol::DeviceCommand command);
    // Averaging first, then gain; only those sent since the last Clear.
    std::vector<protocol::DeviceCommand> Commands() const;

private:
    std::optional<protocol::DeviceCommand> m_averaging;
    std::optional<protocol::DeviceCommand> m_gain;
};
