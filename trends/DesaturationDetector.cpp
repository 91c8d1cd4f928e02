/*
 * Follows one fall at a time, fed second by second through Add, which closes a fall through
 * Finish.
 */
#include "trends/DesaturationDetector.h"

#include <algorithm>
#include <utility>

std::optional<Desaturation> DesaturationDetector::Add(double seconds, std::optional<int> spo2,
                                                      std::optional<double> baseline) {
    if (m_fall && spo2 && *spo2 <= m_fall->baseline - m_depth) {
        m_fall->nadir = std::min(m_fall->nadir, *spo2);
        return std::nullopt;
    }
    std::optional<Desaturation> ended = Finish(seconds);
    // The second that ends one fall may start another against the current baseline. At depth 4, a
    // reading of 93 ends a fall held at 96 (above 92) but starts one if the baseline is now 97.
    if (spo2 && baseline && *spo2 <= *baseline - m_depth) {
        m_fall = Fall{seconds, *baseline, *spo2};
    }
    return ended;
}

std::optional<Desaturation> DesaturationDetector::Finish(double seconds) {
    const std::optional<Fall> fall = std::exchange(m_fall, std::nullopt);
    if (!fall || seconds - fall->start < kDesaturationLeastSeconds) {
        return std::nullopt;
    }
    return Desaturation{m_depth, fall->start, seconds - fall->start, fall->baseline, fall->nadir};
}
