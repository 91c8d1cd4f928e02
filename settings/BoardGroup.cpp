/*
 * Reads the group by walking the keys present in the file and matching each one against a table of
 * pointers into the caller's settings. A key that is absent is never visited, so its field keeps
 * the value it had before the call.
 */
#include "settings/BoardGroup.h"

#include <QSettings>

#include <algorithm>
#include <array>

namespace {
constexpr char kGroup[] = "board";
} // namespace

QStringList ReadBoard(QSettings& file, BoardSettings& board) {
    const std::array<std::pair<const char*, QString*>, 4> fields{{
        {"broker", &board.broker},
        {"prefix", &board.prefix},
        {"password_file", &board.passwordFile},
        {"ca_file", &board.caFile},
    }};
    QStringList problems;
    file.beginGroup(kGroup);
    for (const QString& key : file.childKeys()) {
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const auto& known) { return key == known.first; });
        const QString value = file.value(key).toString().trimmed();
        // Tested before emptiness, so an unknown key without a value is reported as unknown. An
        // empty known key leaves its field alone.
        if (field == fields.end()) {
            problems << QStringLiteral("[%1] %2 ignored: unknown setting").arg(kGroup, key);
        } else if (value.isEmpty()) {
            problems << QStringLiteral("[%1] %2 ignored: empty").arg(kGroup, key);
        } else {
            *field->second = value;
        }
    }
    file.endGroup();
    return problems;
}
