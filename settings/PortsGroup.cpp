/*
 * Reads port names and device paths from the raw text of the settings file, line by line, and
 * writes them back through QSettings. Each line of the group is split at its first equals sign,
 * its path is unquoted by PathOf, and the pair is stored only if name, quoting and path all pass.
 * Writing replaces the whole group, whereas reading adds to the map it is given.
 */
#include "settings/PortsGroup.h"

#include "devices/PortNames.h"
#include "settings/EchoedText.h"

#include <QDir>
#include <QSettings>

#include <optional>

namespace {
const QString kGroup = QStringLiteral("ports");

QString Ignored(const QString& key, const char* why) {
    return QStringLiteral("ignoring [%1] %2: %3").arg(kGroup, Echoed(key), QLatin1String(why));
}

// The path a value stands for: \" and \\ read as the characters they stand for, the quotes
// around a quoted value dropped. Nothing when it holds any other quote.
std::optional<QString> PathOf(QStringView written) {
    const bool quoted = written.startsWith(u'"');
    QString path;
    for (qsizetype i = quoted ? 1 : 0; i < written.size(); ++i) {
        const QChar c = written[i];
        // A backslash counts as an escape only before another backslash or a quote, so a\b stays
        // as it is and so does a backslash at the very end.
        const bool escape = c == u'\\' && i + 1 < written.size() &&
                            (written[i + 1] == u'\\' || written[i + 1] == u'"');
        if (escape) {
            path += written[++i];
        } else if (c == u'"') {
            // Only the quote that closes a quoted value, at its end.
            return quoted && i + 1 == written.size() ? std::optional(path) : std::nullopt;
        } else {
            path += c;
        }
    }
    // Reaching the end is right only for an unquoted value; a quoted one that gets here was never
    // closed, as in "/tmp/a\" where the last quote is an escaped one.
    return quoted ? std::nullopt : std::optional(path);
}
} // namespace

QStringList ReadPorts(const QByteArray& fileText, NamedPaths& ports) {
    QStringList problems;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(fileText).split(u'\n')) {
        // Trimming also takes off the carriage return of a file with CRLF line ends.
        const QString text = line.trimmed();
        if (text.startsWith(u'[')) {
            // Any other header ends the group, and the group may appear again further down.
            inGroup = text == u'[' + kGroup + u']';
            continue;
        }
        const qsizetype equals = text.indexOf(u'=');
        if (!inGroup || equals < 0 || text.startsWith(u';') || text.startsWith(u'#')) {
            continue;
        }
        const QString key = text.first(equals).trimmed();
        // Split at the first equals sign, so the path itself may contain more of them.
        const std::optional<QString> path = PathOf(QStringView(text).sliced(equals + 1).trimmed());
        if (!IsLogicalName(key.toUpper())) {
            problems << Ignored(key, "not a port name (COM1..COM200, TELNET)");
        } else if (!path) {
            problems << Ignored(key, "a double quote in the path is written \\\"");
        } else if (!QDir::isAbsolutePath(*path)) {
            // An empty value ends here too, as the empty path is not absolute.
            problems << Ignored(key, "the device is not an absolute path");
        } else {
            // Names are stored in upper case, so com6 and COM6 are one entry and the later valid
            // line wins.
            ports[key.toUpper()] = *path;
        }
    }
    return problems;
}

void WritePorts(QSettings& file, const NamedPaths& ports) {
    // Without this, ports dropped from the map would stay in the file and return at the next read.
    file.remove(kGroup);
    file.beginGroup(kGroup);
    for (const auto& [name, path] : ports) {
        file.setValue(name, path);
    }
    file.endGroup();
}
