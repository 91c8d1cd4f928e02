#pragma once

#include "CommTestPeer.h"
#include "framework/WindowMessage.h"
#include "monitor/MonitorDlg.h"

#include <chrono>
#include <cstdint>
#include <functional>

// Positions the trace cursor takes: every decoded frame moves it one step along this cycle.
inline constexpr std::uint32_t kTraceCycle = 1138;

// The monitor window, counting what it decodes without looking at its display: after every
// handled batch the trace cursor has moved by the number of frames the batch decoded. A batch
// holds at most 1024 bytes, 51 frames, so the move modulo the cycle is unambiguous.
class CountingMonitor : public CMonitorDlg {
public:
    using CMonitorDlg::CMonitorDlg;

    std::uint64_t decodedFrames = 0;
    std::uint64_t handledBatches = 0;
    // When the handling of the last batch began.
    std::chrono::steady_clock::time_point batchStart;
    // Called after every handled batch.
    std::function<void()> afterBatch;

    // Where the next trace step goes.
    std::uint32_t TraceX() const { return m_nTraceX; }

protected:
    bool event(QEvent* event) override {
        if (event->type() != WindowMessage::EventType()) {
            return CMonitorDlg::event(event);
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint32_t traceBefore = m_nTraceX;
        const std::uint32_t tailBefore = CommTestPeer::Tail(m_comm);
        const bool result = CMonitorDlg::event(event);
        if (CommTestPeer::Tail(m_comm) != tailBefore) {
            ++handledBatches;
            batchStart = start;
            decodedFrames += (m_nTraceX + kTraceCycle - traceBefore) % kTraceCycle;
            if (afterBatch) {
                afterBatch();
            }
        }
        return result;
    }
};
