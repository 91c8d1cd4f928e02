#pragma once

#include "monitor/MonitorState.h"

#include <QLine>
#include <QRect>

#include <cstdint>
#include <optional>

// Trace pixels of the client area besides its left edge (kTraceLeft, with the state).
inline constexpr std::uint32_t kTraceWrapX = 1158;
inline constexpr std::int32_t kTraceBaseline = 348;
inline constexpr std::int32_t kTraceEraseTop = 17;
// Cleared at a wrap and at the first step of a sweep: x 20..23, y 18..347.
inline constexpr QRect kTraceStrip{QPoint(20, 18), QPoint(23, 347)};

// What one trace step draws, in drawing order.
struct TraceStep {
    std::optional<QRect> strip; // filled black
    QLine erase;                // erase pen
    QLine segment;              // trace pen
};

// Advances the trace cursor of the state by one wave sample (and its m_nScaledWave
// and m_bAltColor) and tells what to draw. Without a sample the step keeps the last height.
TraceStep StepTrace(MonitorState& state, std::optional<std::uint32_t> sample);
