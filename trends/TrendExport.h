#pragma once

#include "trends/TrendEvent.h"
#include "trends/TrendStatistics.h"

#include <QJsonDocument>
#include <QString>

// summary.json: the statistics of a connection; unknown values are null.
QJsonDocument SummaryJson(const TrendStatistics& statistics);

// events.csv: a header line and one row an event (time, kind, value, text), without line ends.
QString EventsCsvHeader();
QString EventCsvRow(const TrendEvent& event);
