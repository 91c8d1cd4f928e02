/*
 * Builds the JSON messages for status, numerics, wave samples and events as compact UTF-8 text.
 * Small helpers turn optional numbers into JSON values and attach units and codes, and each
 * message is then assembled as one object. A value that is absent is written as null, so its key
 * is still there for the receiver. Times go out as UTC text with milliseconds.
 */
#include "publish/Payloads.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace publish {

namespace {
// IEEE 11073 codes of the pulse oximeter's readings.
constexpr int kMdcSpo2 = 150456;
constexpr int kMdcPulseRate = 149530;
constexpr int kMdcPerfusion = 150488;
constexpr double kTenths = 10.0;

QJsonValue OrNull(std::optional<double> value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Brings optionals of different number types to the one type the JSON helpers take, keeping an
// absent value absent.
template <typename Number> std::optional<double> AsDouble(std::optional<Number> value) {
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

QJsonObject Reading(std::optional<double> value, const char* unit) {
    return QJsonObject{{"value", OrNull(value)}, {"unit", unit}};
}

// Works on its own copy of the reading and returns it with the codes added. A null `loinc` leaves
// that key out altogether, unlike a missing value, which is written as null.
QJsonObject Coded(QJsonObject reading, const char* mdc, int mdcCode, const char* loinc) {
    reading.insert("mdc", mdc);
    reading.insert("mdcCode", mdcCode);
    if (loinc != nullptr) {
        reading.insert("loinc", loinc);
    }
    return reading;
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

QString IsoUtc(WallTime time) {
    // The cast drops whatever is finer than a millisecond, the unit QDateTime counts in.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QByteArray StatusPayload(const char* state, const Identity& identity, WallTime since) {
    return Compact({{"state", state},
                    {"program", QString::fromStdString(identity.program)},
                    {"version", QString::fromStdString(identity.version)},
                    {"device", QString::fromStdString(identity.device)},
                    {"since", IsoUtc(since)}});
}

QByteArray NumericsPayload(const TrendSecond& second, std::optional<std::uint32_t> rrMs,
                           WallTime time) {
    std::optional<double> pi = AsDouble(second.pi);
    // The perfusion value is held in tenths of a percent and published in percent: 23 becomes 2.3.
    // An absent value must not be touched, hence the test.
    if (pi) {
        *pi /= kTenths;
    }
    // The readings with medical codes go through Coded; the RR interval carries just its value and
    // unit. Before the first status the field is null, which differs from a status of 0.
    return Compact(
        {{"time", IsoUtc(time)},
         {"spo2",
          Coded(Reading(AsDouble(second.spo2), "%"), "MDC_PULS_OXIM_SAT_O2", kMdcSpo2, "59408-5")},
         {"pulse", Coded(Reading(AsDouble(second.pulse), "/min"), "MDC_PULS_OXIM_PULS_RATE",
                         kMdcPulseRate, "8867-4")},
         {"pi", Coded(Reading(pi, "%"), "MDC_PULS_OXIM_PERF_REL", kMdcPerfusion, nullptr)},
         {"status", second.status ? QJsonValue(*second.status) : QJsonValue(QJsonValue::Null)},
         {"rr", Reading(AsDouble(rrMs), "ms")},
         {"linkLost", second.linkLost}});
}

QByteArray PlethPayload(WallTime first, double rate, std::uint64_t sequence,
                        std::span<const std::uint32_t> samples) {
    // The samples stay in the order given, and an empty span gives an empty array. Only the time
    // of the first is sent; with the rate, a receiver can place the rest: at 100 a second, sample
    // 50 lies half a second later.
    QJsonArray values;
    for (const std::uint32_t sample : samples) {
        // QJsonValue has no constructor for unsigned 32-bit numbers, so the call would be
        // ambiguous without the cast; qint64 holds the full range.
        values.append(static_cast<qint64>(sample));
    }
    return Compact({{"time", IsoUtc(first)},
                    {"rate", rate},
                    {"sequence", static_cast<qint64>(sequence)},
                    {"samples", values}});
}

QByteArray EventPayload(WallTime time, double seconds, const QString& kind,
                        std::optional<double> value, const QString& text) {
    // Not every event has a number; without one, `value` is sent as null beside the text.
    return Compact({{"time", IsoUtc(time)},
                    {"seconds", seconds},
                    {"kind", kind},
                    {"value", OrNull(value)},
                    {"text", text}});
}

} // namespace publish
