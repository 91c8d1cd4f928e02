/*
 * Draws a reading over time on axes that are rebuilt on each call of Show. Segments cuts the
 * chosen time range into unbroken runs and thins them when there are many points, and TickMinutes
 * picks the spacing of the time axis. Each run becomes a series of its own, which is what leaves
 * the gaps in the line. Times come in as seconds and are divided by 60 for the axis.
 */
#include "trends/ui/TrendChart.h"

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// More points than this are drawn as the lowest and highest reading of each stretch of time, so
// a whole day stays cheap to draw and keeps its dips.
constexpr std::size_t kMostPoints = 1200;
// The time axis ticks on whole minutes since OPEN, the fewest of these steps that leave at most
// kMostTicks ticks.
constexpr std::array kTickMinutes{1.0,  2.0,   5.0,   10.0,  15.0,  30.0,
                                  60.0, 120.0, 180.0, 360.0, 720.0, 1440.0};
constexpr double kMostTicks = 10.0;
constexpr int kSpo2AxisLowest = 70;
constexpr int kSpo2AxisHighest = 100;
// The step divides the range evenly, as Show derives a whole number of ticks from it: (100 - 70) /
// 5 + 1 = 7. The same holds for the pulse axis, with 6.
constexpr int kSpo2AxisStep = 5;
constexpr int kPulseAxisLowest = 30;
constexpr int kPulseAxisHighest = 180;
constexpr int kPulseAxisStep = 30;
const QColor kReadingColour(0x00, 0x60, 0xC0);
const QColor kLimitColour(0xC0, 0x60, 0x00);

// Needs the points sorted by time, as both ends are found by binary search. Points exactly at
// `from` and `to` are included.
std::vector<TrendPoints> Segments(const TrendPoints& points, double from, double to) {
    const auto first =
        std::lower_bound(points.begin(), points.end(), from,
                         [](const auto& point, double t) { return point.first < t; });
    const auto last = std::upper_bound(first, points.end(), to,
                                       [](double t, const auto& point) { return t < point.first; });
    const auto count = static_cast<std::size_t>(last - first);
    // Rounded up, so there are never more than kMostPoints stretches: 86400 points give stretches
    // of 72, and 1200 points or fewer give stretches of one. A stretch yields up to two points, so
    // the result can hold twice kMostPoints.
    const std::size_t stretch = std::max<std::size_t>(1, (count + kMostPoints - 1) / kMostPoints);

    std::vector<TrendPoints> segments(1);
    for (auto begin = first; begin < last;) {
        const auto end = begin + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                     stretch, static_cast<std::size_t>(last - begin)));
        // `end` stands for "none found yet", in both iterators.
        auto lowest = end;
        auto highest = end;
        for (auto it = begin; it != end; ++it) {
            if (!it->second) {
                continue;
            }
            if (lowest == end || *it->second < *lowest->second) {
                lowest = it;
            }
            if (highest == end || *it->second > *highest->second) {
                highest = it;
            }
        }
        // Only a stretch without a single valid reading breaks the line, so in a thinned chart a
        // short gap may be bridged. The test for an empty last segment keeps a long gap from
        // adding one segment per stretch.
        if (lowest == end) {
            if (!segments.back().empty()) {
                segments.emplace_back();
            }
        } else {
            // The earlier of the two goes first, so that time never runs backwards along the line.
            // Where all readings are equal both iterators stay on the first one, and it is added
            // once.
            segments.back().push_back(*std::min(lowest, highest));
            if (lowest != highest) {
                segments.back().push_back(*std::max(lowest, highest));
            }
        }
        begin = end;
    }
    return segments;
}

// A span of 480 minutes fails at 30 (16 steps) and gets 60 (8 steps). At 15000 minutes no step of
// the table fits, and 1.04 days are rounded up to 2, which gives 2880.
double TickMinutes(double spanMinutes) {
    for (const double step : kTickMinutes) {
        if (spanMinutes / step <= kMostTicks) {
            return step;
        }
    }
    // Past ten days: whole days.
    return std::ceil(spanMinutes / kMostTicks / 1440.0) * 1440.0;
}

QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}
} // namespace

// The chart is given to the view as it is made: a view made without one makes a chart of its
// own, which a later setChart would leave behind.
TrendChart::TrendChart(const QString& title, int lowest, int highest, int step, QWidget* parent)
    : QChartView(NewChart(title), parent), m_lowest(lowest), m_highest(highest), m_step(step) {
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(200);
}

void TrendChart::Show(const TrendPoints& points, double from, double to,
                      const std::vector<int>& limits) {
    QChart* chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        // removeAxis hands the ownership of the axis back to the caller, so without this each call
        // would leak the old axes.
        delete axis;
    }
    auto* time = new QValueAxis;
    // The axis spans at least one minute, so a range that is empty or very short still has a
    // width: 120 to 130 s is shown as 2 to 3 minutes.
    time->setRange(from / 60.0, std::max(to, from + 60.0) / 60.0);
    time->setTickType(QValueAxis::TicksDynamic);
    // Ticks are counted from 0 and not from the left edge, so an axis from 7 to 27 with a step of
    // 2 has its ticks at 8, 10, 12 and so on.
    time->setTickAnchor(0.0);
    time->setTickInterval(TickMinutes(time->max() - time->min()));
    time->setLabelFormat("%.0f");
    time->setTitleText("minutes since OPEN");
    auto* value = new QValueAxis;
    value->setRange(m_lowest, m_highest);
    value->setTickCount((m_highest - m_lowest) / m_step + 1);
    value->setLabelFormat("%.0f");
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(value, Qt::AlignLeft);

    // A series can be attached only to axes of its own chart, so it is added first, and both axes
    // were added above.
    const auto add = [&](QLineSeries* series) {
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(value);
    };
    // The limits are added before the readings, so that the reading line is drawn over them.
    for (const int limit : limits) {
        auto* line = new QLineSeries;
        line->setPen(QPen(kLimitColour, 1.5, Qt::DashLine));
        line->append(time->min(), limit);
        line->append(time->max(), limit);
        add(line);
    }
    for (const TrendPoints& segment : Segments(points, from, to)) {
        auto* line = new QLineSeries;
        line->setPen(QPen(kReadingColour, 2.0));
        for (const auto& [seconds, reading] : segment) {
            // Segments passes on only points that have a reading, so the optional is never empty
            // here.
            line->append(seconds / 60.0, *reading);
        }
        add(line);
    }
}

TrendChart* NewSpo2Chart(QWidget* parent) {
    return new TrendChart(QStringLiteral("SpO2 (%)"), kSpo2AxisLowest, kSpo2AxisHighest,
                          kSpo2AxisStep, parent);
}

TrendChart* NewPulseChart(QWidget* parent) {
    return new TrendChart(QStringLiteral("Pulse rate (/min)"), kPulseAxisLowest, kPulseAxisHighest,
                          kPulseAxisStep, parent);
}
