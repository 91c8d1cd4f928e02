/*
 * Works out what one wave sample draws and moves the cursor, without touching an image. Each step
 * erases just ahead of the cursor and joins the last height to the new one.
 */
#include "monitor/TraceGeometry.h"

namespace {
constexpr double kWaveScale = 0.066;
constexpr std::int32_t kScaledWaveCap = 330;
constexpr std::int32_t kTraceTop = 18;
constexpr std::int32_t kEraseAhead = 2;

// Clamps a trace y into the trace area; the upper limit differs between a step and a wrap.
std::int32_t ClampY(std::int32_t y, std::int32_t upperLimit) {
    if (y < kTraceTop + 1) {
        return kTraceTop;
    }
    if (y > upperLimit) {
        return kTraceBaseline;
    }
    return y;
}
} // namespace

TraceStep StepTrace(MonitorState& state, std::optional<std::uint32_t> sample) {
    TraceStep step;
    if (state.m_nTraceX >= kTraceWrapX) {
        state.m_nTraceX = kTraceLeft;
        step.strip = kTraceStrip;
        // The new sweep starts at the previous sample's height, since the new sample is not scaled
        // yet.
        state.m_nTraceY = ClampY(kTraceBaseline - state.m_nScaledWave, kTraceBaseline - 1);
        state.m_bAltColor = state.m_bAltColor == 0 ? 1 : 0;
    } else if (state.m_nTraceX == kTraceLeft) {
        step.strip = kTraceStrip;
    }

    const int x = static_cast<int>(state.m_nTraceX);
    step.erase = QLine(x + kEraseAhead, kTraceEraseTop, x + kEraseAhead, kTraceBaseline);

    if (sample) {
        // A sample of 1010 scales to 66 and ends at y 282; 6000 gives 396, is capped to 330 and
        // ends at the top, y 18.
        state.m_nScaledWave = static_cast<std::int32_t>(*sample * kWaveScale);
        if (state.m_nScaledWave > kScaledWaveCap) {
            state.m_nScaledWave = kScaledWaveCap;
        }
    }

    const int fromY = state.m_nTraceY;
    // A height of 1 gives y 347, past the limit of 346, so it is drawn on the baseline.
    state.m_nTraceY = ClampY(kTraceBaseline - state.m_nScaledWave, kTraceBaseline - 2);
    step.segment = QLine(x, fromY, x + 1, state.m_nTraceY);

    ++state.m_nTraceX;
    return step;
}
