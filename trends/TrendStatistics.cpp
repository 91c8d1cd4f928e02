/*
 * Accumulates sums, counts and extremes one second at a time and derives the mean, share and
 * hourly rates on request. All of these divide by the seconds with an SpO2 reading, so they have
 * no value until one has come.
 */
#include "trends/TrendStatistics.h"

#include <algorithm>

namespace {
constexpr double kSecondsAnHour = 3600.0;
} // namespace

void TrendStatistics::Add(const TrendSecond& second) {
    if (second.spo2) {
        ++validSeconds;
        spo2Sum += *second.spo2;
        // The first reading stands in for the missing minimum, so it becomes the minimum itself.
        spo2Min = std::min(spo2Min.value_or(*second.spo2), *second.spo2);
        // A reading of exactly 90 doesn't count as below.
        if (*second.spo2 < kLowSpo2Threshold) {
            ++secondsBelow90;
        }
    }
    if (second.pulse) {
        pulseMin = std::min(pulseMin.value_or(*second.pulse), *second.pulse);
        pulseMax = std::max(pulseMax.value_or(*second.pulse), *second.pulse);
    }
}

std::optional<double> TrendStatistics::Spo2Mean() const {
    if (validSeconds == 0) {
        return std::nullopt;
    }
    return static_cast<double>(spo2Sum) / validSeconds;
}

std::optional<double> TrendStatistics::Below90Share() const {
    if (validSeconds == 0) {
        return std::nullopt;
    }
    return static_cast<double>(secondsBelow90) / validSeconds;
}

std::optional<double> TrendStatistics::PerHour(int count) const {
    if (validSeconds == 0) {
        return std::nullopt;
    }
    // 12 desaturations in 28800 valid seconds give 12 * 3600 / 28800 = 1.5 an hour.
    return count * kSecondsAnHour / validSeconds;
}
