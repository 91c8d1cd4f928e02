#pragma once

#include "trends/TrendSecond.h"

#include <optional>

inline constexpr int kLowSpo2Threshold = 90;

// The statistics of a connection, over its seconds with a valid reading. Each second fed counts
// for one second of time.
struct TrendStatistics {
    int validSeconds = 0; // seconds with a valid SpO2 reading
    int secondsBelow90 = 0;
    std::optional<int> spo2Min;
    long long spo2Sum = 0;
    std::optional<int> pulseMin;
    std::optional<int> pulseMax;
    int desaturations3 = 0;
    int desaturations4 = 0;

    void Add(const TrendSecond& second);

    std::optional<double> Spo2Mean() const;
    // Share of the valid time with SpO2 below 90 %, from 0 to 1.
    std::optional<double> Below90Share() const;
    // Desaturations an hour of valid time.
    std::optional<double> Odi3() const { return PerHour(desaturations3); }
    std::optional<double> Odi4() const { return PerHour(desaturations4); }

private:
    std::optional<double> PerHour(int count) const;
};
