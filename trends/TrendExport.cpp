/*
 * Turns the statistics into a JSON document and events into CSV text. Missing values become null
 * in the JSON and an empty field in the CSV, so they can't be mistaken for zero. Writing the
 * results and ending the lines is left to the caller.
 */
#include "trends/TrendExport.h"

#include <QJsonObject>

#include <cmath>

namespace {
QJsonValue Rounded(std::optional<double> value, int decimals) {
    if (!value) {
        return QJsonValue::Null;
    }
    // For 4 decimals 0.12344 is scaled to 1234.4, rounded to 1234 and divided back to 0.1234.
    const double scale = std::pow(10.0, decimals);
    return std::round(*value * scale) / scale;
}

QJsonValue Whole(std::optional<int> value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString CsvField(const QString& text) {
    // Only text with a comma, a quote or a line break needs quoting. Quotes inside are doubled, so
    // a,"b" becomes "a,""b""".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QJsonDocument SummaryJson(const TrendStatistics& statistics) {
    QJsonObject summary;
    summary["valid_seconds"] = statistics.validSeconds;
    summary["spo2_min"] = Whole(statistics.spo2Min);
    summary["spo2_mean"] = Rounded(statistics.Spo2Mean(), 1);
    summary["pulse_min"] = Whole(statistics.pulseMin);
    summary["pulse_max"] = Whole(statistics.pulseMax);
    summary["seconds_below_90"] = statistics.secondsBelow90;
    summary["share_below_90"] = Rounded(statistics.Below90Share(), 4);
    summary["desaturations_3"] = statistics.desaturations3;
    summary["desaturations_4"] = statistics.desaturations4;
    summary["odi_3"] = Rounded(statistics.Odi3(), 1);
    summary["odi_4"] = Rounded(statistics.Odi4(), 1);
    return QJsonDocument(summary);
}

QString EventsCsvHeader() {
    return QStringLiteral("time,kind,value,text");
}

QString EventCsvRow(const TrendEvent& event) {
    // The fields must keep the order of EventsCsvHeader. An event without a value still gets its
    // comma, so the text stays in the fourth column.
    return QStringList{QString::number(event.seconds, 'f', 1), CsvField(EventKindText(event)),
                       event.value ? QString::number(*event.value) : QString(),
                       CsvField(event.text)}
        .join(QLatin1Char(','));
}
