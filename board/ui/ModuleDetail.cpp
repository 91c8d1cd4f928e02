/*
 * Draws one module's kept numerics as two charts above its own event list. The dialog holds the
 * module's key and looks it up at each Refresh, which rebuilds both charts from the history, so it
 * can also be open for a module the board does not know.
 */
#include "board/ui/ModuleDetail.h"

#include "board/ModuleBoard.h"
#include "board/ui/EventList.h"
#include "trends/ui/TrendChart.h"

#include <QVBoxLayout>

#include <cmath>

namespace board {

namespace {
// Rounds to the nearest whole, halves away from zero (97.5 gives 98); a missing value stays
// missing.
std::optional<int> Whole(const std::optional<double>& value) {
    return value ? std::optional<int>(static_cast<int>(std::lround(*value))) : std::nullopt;
}
} // namespace

ModuleDetail::ModuleDetail(const ModuleBoard& board, ModuleKey key, QWidget* parent)
    : QDialog(parent), m_board(board), m_key(std::move(key)) {
    setObjectName("detail");
    setWindowTitle(m_key.Name() + QStringLiteral(" - last 10 minutes"));
    m_spo2 = NewSpo2Chart(this);
    m_pulse = NewPulseChart(this);
    m_spo2->setObjectName("spo2Chart");
    m_pulse->setObjectName("pulseChart");
    m_events = new EventList(board, m_key, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_spo2);
    layout->addWidget(m_pulse);
    layout->addWidget(m_events);
    resize(720, 760);
    Refresh();
}

void ModuleDetail::Refresh() {
    m_events->Refresh();
    const Module* module = m_board.Find(m_key);
    if (module == nullptr || module->history.empty()) {
        m_spo2->Show({}, 0, 0, {});
        m_pulse->Show({}, 0, 0, {});
        return;
    }
    // The charts count time from the module's OPEN, when its status tells it.
    const WallTime newest = module->history.back().time;
    // A state time later than the newest numerics would make their times negative, so the oldest
    // numerics kept then count as zero.
    const WallTime opened = module->state == ModuleState::Online && module->stateSince <= newest
                                ? module->stateSince
                                : module->history.front().time;
    const auto seconds = [&](WallTime time) {
        return std::chrono::duration<double>(time - opened).count();
    };
    TrendPoints spo2;
    TrendPoints pulse;
    for (const NumericsMessage& numerics : module->history) {
        spo2.emplace_back(seconds(numerics.time), Whole(numerics.spo2));
        pulse.emplace_back(seconds(numerics.time), Whole(numerics.pulse));
    }
    const double to = seconds(newest);
    // Starts at the oldest numerics but at most ten minutes back. Opened at 10:00 with numerics
    // from 10:25 to 10:35, the chart runs from 1500 to 2100 seconds.
    const double from = std::max(seconds(module->history.front().time),
                                 to - std::chrono::duration<double>(kNumericsKept).count());
    m_spo2->Show(spo2, from, to, {});
    m_pulse->Show(pulse, from, to, {});
}

} // namespace board
