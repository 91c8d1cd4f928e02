#include "FrameReceiverCore.h"
#include "MonitorDlg.h"
#include "ProgressPos.h"
#include "TraceTools.h"

#include <optional>

long CMonitorDlg::OnCommReceive(std::uintptr_t, std::intptr_t) {
    m_batchBeat = false;
    UpdateData(true);

    // The drawing objects live for the whole batch, not per frame.
    std::optional<TraceTools> tools(std::in_place, ClientImage(), g_bAltColor != 0);
    m_batchTools = &*tools;

    FrameReceiver::TransferStream(*this, m_comm, m_comm.m_nLastRead);
    while (m_nStreamCount != 0) {
        FrameReceiver::FeedFramer(*this, ReadStreamByte(), [this] { DecodeFrame(); });
    }

    if (m_batchBeat) {
        m_strBeep = QStringLiteral("(O)");
    }
    UpdateData(false);

    m_batchTools = nullptr;
    const QRect dirty = tools->dirty;
    tools.reset();
    if (!dirty.isEmpty()) {
        InvalidateClient(dirty);
    }

    if (m_batchBeat) {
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
    // The trace steps with the batch's drawing objects; the bar graph moves at once.
    class WindowOutput final : public FrameReceiver::FrameOutput {
    public:
        explicit WindowOutput(CMonitorDlg& window) : m_window(window) {}

        void PlotSample(std::uint32_t sample) override {
            if (m_window.m_batchTools != nullptr) {
                m_window.PlotSample(sample, *m_window.m_batchTools);
            }
        }

        void SetBarLevel(std::uint8_t level) override {
            SetProgressPos(m_window, *m_window.m_progressBar, level);
        }

    private:
        CMonitorDlg& m_window;
    };

    WindowOutput output(*this);
    if (FrameReceiver::DecodeFrame(*this, output)) {
        m_batchBeat = true;
    }
}

std::uint32_t CMonitorDlg::DecodeDigits(unsigned position, unsigned count) const {
    return FrameReceiver::DecodeDigits(*this, position, count);
}
