#pragma once

#include "comm/Comm.h"

#include "protocol/DeviceCommand.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

// A command that did not go out, and why. A command the line took only in part is taken back
// from the output queue, and a serial line drops with it whatever earlier commands still waited
// there: those were taken for sent, so they are told too.
struct UnsentCommand {
    protocol::DeviceCommand command{};
    int error = 0;  // the system's error number
    QString reason; // in words
    // How many commands sent before it were dropped with it, and the newest of them, oldest
    // first (all of them unless more were queued than are remembered).
    std::size_t droppedCount = 0;
    std::vector<protocol::DeviceCommand> dropped;

    // "command 2AVG3 not sent: REASON", and the commands dropped with it, for a line on stderr.
    QString Describe() const;
    // The commands dropped with it, in a sentence of its own; empty when there were none.
    QString DroppedText() const;
};

// The commands written to one line lately, newest last, so that those dropped with a command
// taken back can be named.
class WrittenCommands {
public:
    void Written(protocol::DeviceCommand command);
    // The command the channel could not send, as the channel's failure tells it.
    UnsentCommand Unsent(protocol::DeviceCommand command, const CComm::WriteFailure& failure);

private:
    // A serial driver's output queue is a page, 4096 bytes: as many commands as that holds.
    static constexpr std::size_t kRemembered = 4096 / protocol::kCommandFrameLength + 1;
    std::deque<protocol::DeviceCommand> m_written;
};
