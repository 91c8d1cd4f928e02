/*
 * Builds per-second readings for tests by chaining pieces, each of which appends to one shared
 * vector and returns the same object. A second's number is the vector's size before the append, so
 * numbering starts at 0 and has no holes, whatever the order of the pieces. Tests read the vector
 * directly and feed it on in order.
 */
#pragma once

#include "monitor/RefreshCore.h"
#include "trends/TrendSecond.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr std::uint8_t kOnStatus = kStatusSensorOk | kStatusFingerOk;
inline constexpr std::uint8_t kFingerOffStatus = kStatusSensorOk;

// Seconds of a connection from 0, one reading a second, built piece by piece.
class TrendSeries {
public:
    TrendSeries& Hold(int count, int spo2, int pulse = 70) {
        for (int i = 0; i < count; ++i) {
            Add(spo2, pulse, kOnStatus, false);
        }
        return *this;
    }
    TrendSeries& Values(const std::vector<int>& spo2s, int pulse = 70) {
        for (const int spo2 : spo2s) {
            Add(spo2, pulse, kOnStatus, false);
        }
        return *this;
    }
    // From the first values to the last, both included, on a straight line.
    TrendSeries& Ramp(int count, int spo2From, int spo2To, int pulseFrom = 70, int pulseTo = 70) {
        for (int i = 0; i < count; ++i) {
            // A single step would divide by zero, so it takes the first value. Otherwise the
            // fraction runs from 0 to 1: Ramp(4, 98, 90) gives 98, 95.33, 92.67 and 90, rounded to
            // 98, 95, 93, 90.
            const double at = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
            Add(static_cast<int>(std::lround(spo2From + at * (spo2To - spo2From))),
                static_cast<int>(std::lround(pulseFrom + at * (pulseTo - pulseFrom))), kOnStatus,
                false);
        }
        return *this;
    }
    // Seconds without a valid reading; the module says why in its status byte.
    TrendSeries& Gap(int count, std::uint8_t status = kFingerOffStatus) {
        for (int i = 0; i < count; ++i) {
            Add(std::nullopt, std::nullopt, status, false);
        }
        return *this;
    }
    // Unlike Gap, these seconds carry no status byte at all, because nothing arrives over a lost
    // link.
    TrendSeries& LinkLost(int count) {
        for (int i = 0; i < count; ++i) {
            Add(std::nullopt, std::nullopt, std::nullopt, true);
        }
        return *this;
    }

    // One past the last second's number: after Hold(60, 97) the last second is 59 and this returns
    // 60.
    double End() const { return static_cast<double>(seconds.size()); }

    std::vector<TrendSecond> seconds;

private:
    void Add(std::optional<int> spo2, std::optional<int> pulse, std::optional<std::uint8_t> status,
             bool linkLost) {
        TrendSecond second;
        second.second = static_cast<std::uint32_t>(seconds.size());
        second.spo2 = spo2;
        second.pulse = pulse;
        // The pi value accompanies a reading only, so gaps and lost links leave it unset.
        if (spo2) {
            second.pi = 52;
        }
        second.status = status;
        second.linkLost = linkLost;
        seconds.push_back(second);
    }
};
