#pragma once

#include <deque>
#include <optional>
#include <utility>

inline constexpr double kBaselineWindowSeconds = 60.0;
inline constexpr int kBaselineLeastReadings = 30;

// The pre-event baseline of a desaturation: the mean of the valid SpO2 readings of the minute
// before a second, provided that minute holds at least half a minute of them.
class Spo2Baseline {
public:
    // The baseline for the second at `seconds`, from the readings added before it.
    std::optional<double> At(double seconds);
    void Add(double seconds, int spo2);

private:
    std::deque<std::pair<double, int>> m_readings;
    long long m_sum = 0;
};
