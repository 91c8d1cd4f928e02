#pragma once

#include <optional>

inline constexpr double kDesaturationLeastSeconds = 10.0;

struct Desaturation {
    int depth = 0;         // the rule: 3 or 4 (%)
    double start = 0.0;    // first second at depth
    double duration = 0.0; // from the first second at depth to the second that ended it
    double baseline = 0.0;
    int nadir = 0;
};

// Finds desaturations of one depth: SpO2 at least `depth` points below the pre-event baseline
// for at least 10 s. The baseline is taken when the fall reaches that depth and held until the
// reading comes back above baseline - depth or a second has no valid reading.
class DesaturationDetector {
public:
    explicit DesaturationDetector(int depth) : m_depth(depth) {}

    // One second; returns the desaturation this second ended, if it lasted long enough.
    std::optional<Desaturation> Add(double seconds, std::optional<int> spo2,
                                    std::optional<double> baseline);
    // Ends a fall still under way, as the end of the connection does.
    std::optional<Desaturation> Finish(double seconds);

private:
    struct Fall {
        double start;
        double baseline;
        int nadir;
    };

    int m_depth;
    std::optional<Fall> m_fall;
};
