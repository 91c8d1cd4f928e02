#pragma once

#include <QChartView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// One reading a second, none where the second had no valid reading.
using TrendPoints = std::vector<std::pair<double, std::optional<int>>>;

// A chart of one reading over time: a line broken where readings are missing and dashed lines
// at its alarm limits. Time runs in minutes since the port was opened, ticked on whole minutes.
class TrendChart : public QChartView {
public:
    // The value axis runs from `lowest` to `highest` with a grid line every `step`.
    TrendChart(const QString& title, int lowest, int highest, int step, QWidget* parent = nullptr);

    // Shows the points from `from` to `to` seconds.
    void Show(const TrendPoints& points, double from, double to, const std::vector<int>& limits);

private:
    const int m_lowest;
    const int m_highest;
    const int m_step;
};

// The charts of the two readings, on the axes every window shows them on.
TrendChart* NewSpo2Chart(QWidget* parent = nullptr);
TrendChart* NewPulseChart(QWidget* parent = nullptr);
