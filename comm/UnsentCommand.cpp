/*
 * Reports a failed write together with the earlier commands lost with it. Written records each
 * command in a bounded queue; after a failure, Unsent turns the dropped bytes into a number of
 * commands and moves that many from the newest end of the queue into the report, which Describe
 * and DroppedText put in words.
 */
#include "comm/UnsentCommand.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {
QString TextOf(protocol::DeviceCommand command) {
    const std::string_view text = protocol::CommandText(command);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

QString UnsentCommand::DroppedText() const {
    if (droppedCount == 0) {
        return {};
    }
    QString text = droppedCount == 1
                       ? QStringLiteral("the command sent before it still waited on the line and "
                                        "was dropped with it")
                       : QStringLiteral("%1 commands sent before it still waited on the line and "
                                        "were dropped with it")
                             .arg(droppedCount);
    if (!dropped.empty()) {
        QStringList names;
        for (const protocol::DeviceCommand sent : dropped) {
            names << TextOf(sent);
        }
        text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
        // With 5 dropped and 3 remembered, the list ends in " and 2 older".
        if (dropped.size() < droppedCount) {
            text += QStringLiteral(" and %1 older").arg(droppedCount - dropped.size());
        }
    }
    return text;
}

QString UnsentCommand::Describe() const {
    const QString text = QStringLiteral("command %1 not sent: %2").arg(TextOf(command), reason);
    return droppedCount == 0 ? text : text + QStringLiteral("; ") + DroppedText();
}

void WrittenCommands::Written(protocol::DeviceCommand command) {
    m_written.push_back(command);
    if (m_written.size() > kRemembered) {
        m_written.pop_front();
    }
}

// Dropped bytes round up to whole commands: with frames of 8 bytes, 20 bytes would give (20 + 7) /
// 8 = 3. The failed command must not have gone to Written, or it would be named among the earlier
// ones.
UnsentCommand WrittenCommands::Unsent(protocol::DeviceCommand command,
                                      const CComm::WriteFailure& failure) {
    UnsentCommand unsent;
    unsent.command = command;
    unsent.error = failure.error;
    unsent.reason = failure.reason;
    // An earlier command the line had begun to send is cut short: dropped too.
    unsent.droppedCount = (failure.earlierDropped + protocol::kCommandFrameLength - 1) /
                          protocol::kCommandFrameLength;
    // The count can exceed what is remembered; the range must not start before the queue's front.
    const auto named = static_cast<std::ptrdiff_t>(std::min(unsent.droppedCount, m_written.size()));
    unsent.dropped.assign(m_written.end() - named, m_written.end());
    // Removed so that a later failure does not name them again.
    m_written.erase(m_written.end() - named, m_written.end());
    return unsent;
}
