#pragma once

#include "board/BoardMessage.h"

#include <QDialog>

class TrendChart;

namespace board {

class EventList;
class ModuleBoard;

// One module's last 10 minutes of numerics as charts, and its events.
class ModuleDetail : public QDialog {
public:
    ModuleDetail(const ModuleBoard& board, ModuleKey key, QWidget* parent = nullptr);

    const ModuleKey& Key() const { return m_key; }
    // The module's numerics or events changed.
    void Refresh();

private:
    const ModuleBoard& m_board;
    const ModuleKey m_key;
    TrendChart* m_spo2 = nullptr;
    TrendChart* m_pulse = nullptr;
    EventList* m_events = nullptr;
};

} // namespace board
