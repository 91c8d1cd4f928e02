/*
 * Turns a topic and its JSON payload into one typed message, or tells whether it is foreign or
 * malformed. ParseMessage splits the topic first, then checks the leaf and the payload's size, and
 * parses JSON just for what passes. The leaf picks one of four readers, which share the helpers
 * for times and nullable numbers and give nothing when a field they check is wrong; Made turns
 * that result into the outcome. No state is kept between calls.
 */
#include "board/BoardMessage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace board {

namespace {
// More than a second of the fastest pleth the publishers send, with room to spare.
constexpr qsizetype kMostPlethSamples = 4096;
constexpr double kHighestRate = 10000.0;
// The times a message may carry: 1970 to 2200, well within what the clock's nanoseconds hold.
constexpr qint64 kLatestMs = 7'258'118'400'000;
// A sequence is a whole number JSON carries exactly.
constexpr double kLargestSequence = 9007199254740992.0; // 2^53

// The match is exact and case-sensitive. A state that is missing or not a string reaches this as
// empty text and fails like an unknown word.
std::optional<ModuleState> StateFromText(const QString& text) {
    if (text == QLatin1String("online")) {
        return ModuleState::Online;
    }
    if (text == QLatin1String("link-lost")) {
        return ModuleState::LinkLost;
    }
    if (text == QLatin1String("offline")) {
        return ModuleState::Offline;
    }
    return std::nullopt;
}

// A number, or null; nothing at all for anything else.
std::optional<std::optional<double>> NumberOrNull(const QJsonValue& value) {
    // The outer optional tells whether the field could be read, the inner one whether it holds a
    // number. A missing key reads as undefined rather than null, so it fails the message, while an
    // explicit null passes as "no number".
    if (value.isNull()) {
        return std::optional<double>();
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return std::nullopt;
    }
    return std::optional<double>(value.toDouble());
}

// A reading: {"value": number or null, ...}.
std::optional<std::optional<double>> Reading(const QJsonObject& object, const char* name) {
    const QJsonValue reading = object.value(QLatin1String(name));
    // With "spo2": {"value": null} the result is present but holds no number; a bare "spo2": 97 is
    // refused because it is not an object.
    if (!reading.isObject()) {
        return std::nullopt;
    }
    return NumberOrNull(reading.toObject().value(QLatin1String("value")));
}

// Only the state and its time are required; program and device become empty strings when they are
// missing or not text.
std::optional<StatusMessage> Status(const QJsonObject& object) {
    const auto state = StateFromText(object.value(QLatin1String("state")).toString());
    const auto since = ParseIsoUtc(object.value(QLatin1String("since")).toString());
    if (!state || !since) {
        return std::nullopt;
    }
    return StatusMessage{*state, *since, object.value(QLatin1String("program")).toString(),
                         object.value(QLatin1String("device")).toString()};
}

// All six fields must be there, though the readings and the status may be null. One unreadable
// field refuses the whole message, so no half-filled numerics reach the board.
std::optional<NumericsMessage> Numerics(const QJsonObject& object) {
    const auto time = ParseIsoUtc(object.value(QLatin1String("time")).toString());
    const auto spo2 = Reading(object, "spo2");
    const auto pulse = Reading(object, "pulse");
    const auto pi = Reading(object, "pi");
    const auto status = NumberOrNull(object.value(QLatin1String("status")));
    const QJsonValue linkLost = object.value(QLatin1String("linkLost"));
    if (!time || !spo2 || !pulse || !pi || !status || !linkLost.isBool()) {
        return std::nullopt;
    }
    NumericsMessage numerics{*time, *spo2, *pulse, *pi, std::nullopt, linkLost.toBool()};
    if (*status) {
        // The range is checked before the cast, which is undefined for a double that an int cannot
        // hold. A fraction is cut off: 12.7 becomes 12, while 255.5 is refused.
        if (**status < 0 || **status > std::numeric_limits<std::uint8_t>::max()) {
            return std::nullopt;
        }
        numerics.status = static_cast<int>(**status);
    }
    return numerics;
}

std::optional<PlethMessage> Pleth(const QJsonObject& object) {
    const auto time = ParseIsoUtc(object.value(QLatin1String("time")).toString());
    const QJsonValue rate = object.value(QLatin1String("rate"));
    const QJsonValue sequence = object.value(QLatin1String("sequence"));
    const QJsonValue samples = object.value(QLatin1String("samples"));
    // The ranges are written as negated conditions so that a NaN, which fails both comparisons,
    // would be refused too. Both ends are allowed, a rate of 0 included. The sample count is
    // checked here, before memory is reserved for it below.
    if (!time || !rate.isDouble() || !(rate.toDouble() >= 0.0 && rate.toDouble() <= kHighestRate) ||
        !sequence.isDouble() ||
        !(sequence.toDouble() >= 0 && sequence.toDouble() <= kLargestSequence) ||
        !samples.isArray() || samples.toArray().size() > kMostPlethSamples) {
        return std::nullopt;
    }
    PlethMessage pleth{*time, rate.toDouble(), static_cast<std::uint64_t>(sequence.toDouble()), {}};
    const QJsonArray values = samples.toArray();
    pleth.samples.reserve(static_cast<std::size_t>(values.size()));
    for (const QJsonValue& value : values) {
        // One bad sample refuses the whole message, since skipping it would shift the later ones
        // in time. 0 to 65535 pass, and fractions are cut off.
        const double sample = value.toDouble(-1.0);
        if (!value.isDouble() || sample < 0 || sample > std::numeric_limits<std::uint16_t>::max()) {
            return std::nullopt;
        }
        pleth.samples.push_back(static_cast<int>(sample));
    }
    return pleth;
}

// The value may be null but its key must be there. The text may be empty, the kind may not.
std::optional<EventMessage> Event(const QJsonObject& object) {
    const auto time = ParseIsoUtc(object.value(QLatin1String("time")).toString());
    const QJsonValue seconds = object.value(QLatin1String("seconds"));
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const auto value = NumberOrNull(object.value(QLatin1String("value")));
    const QJsonValue text = object.value(QLatin1String("text"));
    if (!time || !seconds.isDouble() || !std::isfinite(seconds.toDouble()) || !kind.isString() ||
        kind.toString().isEmpty() || !value || !text.isString()) {
        return std::nullopt;
    }
    return EventMessage{*time, seconds.toDouble(), kind.toString(), *value, text.toString()};
}

// The topic's station, module and leaf below the prefix, when it has exactly those levels.
std::optional<std::array<std::string_view, 3>> Levels(std::string_view prefix,
                                                      std::string_view topic) {
    // The slash after the prefix is checked by itself: with prefix "ward", "ward2/a/b/status"
    // starts with the right letters but is not below it. The returned views point into the
    // caller's topic and are valid only as long as it is.
    if (!topic.starts_with(prefix) || topic.size() <= prefix.size() ||
        topic[prefix.size()] != '/') {
        return std::nullopt;
    }
    topic.remove_prefix(prefix.size() + 1);
    std::array<std::string_view, 3> levels;
    for (std::size_t index = 0; index < levels.size(); ++index) {
        const auto slash = topic.find('/');
        const bool last = index + 1 == levels.size();
        // The first two levels must be followed by a slash and the third must not. "a/b/status"
        // passes, "a/b" fails at the second level for want of a slash, and "a/b/events/x" fails at
        // the third for having one.
        if ((slash == std::string_view::npos) != last) {
            return std::nullopt;
        }
        levels[index] = topic.substr(0, slash);
        if (levels[index].empty()) {
            return std::nullopt;
        }
        topic.remove_prefix(last ? topic.size() : slash + 1);
    }
    return levels;
}

// The type of the body decides which alternative the message's variant holds, so each reader has
// to return its own message type.
template <typename Body>
ParseResult Made(ModuleKey key, const std::optional<Body>& body, bool retained) {
    if (!body) {
        return {Parsed::Malformed, std::nullopt};
    }
    return {Parsed::Message, BoardMessage{std::move(key), *body, retained}};
}
} // namespace

std::optional<WallTime> ParseIsoUtc(const QString& text) {
    // Without a zone Qt would read the text as local time, so the Z is required before parsing.
    if (!text.endsWith(u'Z')) {
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // An invalid time becomes -1 and falls to the same range check as one before 1970.
    // "1970-01-01T00:00:00Z" gives 0 and passes.
    const qint64 ms = time.isValid() ? time.toMSecsSinceEpoch() : -1;
    if (ms < 0 || ms > kLatestMs) {
        return std::nullopt;
    }
    return WallTime(std::chrono::milliseconds(ms));
}

ParseResult ParseMessage(std::string_view prefix, std::string_view topic, std::string_view payload,
                         bool retained) {
    const auto levels = Levels(prefix, topic);
    if (!levels) {
        return {};
    }
    const std::string_view leaf = (*levels)[2];
    // An unknown leaf is turned away before its payload is looked at, so rubbish on a foreign
    // topic counts as not ours instead of malformed. A new leaf has to be added here and to the
    // choice at the end.
    if (leaf != "status" && leaf != "numerics" && leaf != "pleth" && leaf != "events") {
        return {};
    }
    if (payload.size() > kLargestPayload) {
        return {Parsed::Malformed, std::nullopt};
    }
    QJsonParseError error{};
    // The byte array only borrows the payload's bytes, which therefore must stay in place until
    // parsing is done; the document keeps its own data.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())), &error);
    // Valid JSON whose top level is an array is malformed here as well.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {Parsed::Malformed, std::nullopt};
    }
    const QJsonObject object = document.object();
    ModuleKey key{
        QString::fromUtf8((*levels)[0].data(), static_cast<qsizetype>((*levels)[0].size())),
        QString::fromUtf8((*levels)[1].data(), static_cast<qsizetype>((*levels)[1].size()))};
    if (leaf == "status") {
        return Made(std::move(key), Status(object), retained);
    }
    if (leaf == "numerics") {
        return Made(std::move(key), Numerics(object), retained);
    }
    if (leaf == "pleth") {
        return Made(std::move(key), Pleth(object), retained);
    }
    // Only "events" can be left at this point, because the check above let just four leaves
    // through.
    return Made(std::move(key), Event(object), retained);
}

} // namespace board
