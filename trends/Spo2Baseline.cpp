/*
 * Keeps a sliding window of readings with their running sum, so the mean needs no pass over the
 * window.
 */
#include "trends/Spo2Baseline.h"

std::optional<double> Spo2Baseline::At(double seconds) {
    // At second 100 the readings from second 40 on stay. Only the front is tested, so times must
    // be added in ascending order.
    while (!m_readings.empty() && m_readings.front().first < seconds - kBaselineWindowSeconds) {
        m_sum -= m_readings.front().second;
        m_readings.pop_front();
    }
    if (m_readings.size() < static_cast<std::size_t>(kBaselineLeastReadings)) {
        return std::nullopt;
    }
    return static_cast<double>(m_sum) / static_cast<double>(m_readings.size());
}

void Spo2Baseline::Add(double seconds, int spo2) {
    m_readings.emplace_back(seconds, spo2);
    m_sum += spo2;
}
