#include "framework/ProgressPos.h"
#include "monitor/FrameReceiverCore.h"
#include "monitor/MonitorDlg.h"
#include "monitor/TraceTools.h"

// What one receive batch does with each accepted frame at once: the trace steps with the
// batch's drawing objects, which live for the whole batch, and the bar graph moves.
class CMonitorDlg::BatchOutput final : public FrameReceiver::FrameOutput {
public:
    explicit BatchOutput(CMonitorDlg& window)
        : tools(window.ClientImage(), window.m_bAltColor != 0), m_window(window) {}

    void PlotSample(std::optional<std::uint32_t> sample) override {
        m_window.PlotSample(sample, tools);
    }
    void SetBarLevel(std::uint8_t level) override {
        SetProgressPos(m_window, *m_window.m_progressBar, level);
    }
    void FrameDecoded(const FrameReceiver::DecodedFrame& frame) override {
        // Nothing is asked of the channel for no one (a batch may run outside a hand-over).
        if (!m_window.m_observers.Empty()) {
            m_window.m_observers.Frame(frame, m_window.m_comm.LastReadTime());
        }
    }

    TraceTools tools;
    bool beat = false;

private:
    CMonitorDlg& m_window;
};

long CMonitorDlg::OnCommReceive(std::uintptr_t, std::intptr_t) {
    UpdateData(true);

    std::optional<BatchOutput> batch(std::in_place, *this);
    m_batch = &*batch;
    FrameReceiver::TransferStream(*this, m_comm, m_comm.LastReadCount());
    if (!m_observers.Empty()) {
        // Every batch drains the stream ring, so what it holds now is this read.
        m_readBytes.clear();
        for (std::uint32_t index = 0; index < m_nStreamCount; ++index) {
            m_readBytes.push_back(m_abStream[(m_nStreamOut + index) % kStreamRingSize]);
        }
        m_observers.Read(m_readBytes, m_comm.LastReadTime());
    }
    batch->beat = FrameReceiver::DrainStream(*this, *batch);
    m_batch = nullptr;

    const bool beat = batch->beat;
    if (beat) {
        m_strBeep = QStringLiteral("(O)");
    }
    UpdateData(false);

    // The drawing objects go before the repaint of what they drew.
    const QRect dirty = batch->tools.dirty;
    batch.reset();
    if (!dirty.isEmpty()) {
        InvalidateClient(dirty);
    }

    if (beat) {
        SetTimer(TIMER_BEAT, kTimerPeriodMs);
        if (m_bSoundOff == 0) {
            PlayBeep();
        }
    }
    return 1;
}

std::uint8_t CMonitorDlg::ReadStreamByte() {
    return FrameReceiver::ReadStreamByte(*this);
}

void CMonitorDlg::DecodeFrame() {
    // Frames are decoded within a receive batch only: its drawing objects draw them.
    if (m_batch != nullptr) {
        m_batch->beat = FrameReceiver::DecodeFrame(*this, *m_batch) || m_batch->beat;
    }
}

std::optional<std::uint32_t> CMonitorDlg::DecodeDigits(unsigned position, unsigned count) const {
    return FrameReceiver::DecodeDigits(*this, position, count);
}
