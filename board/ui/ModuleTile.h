#pragma once

#include "board/BoardMessage.h"
#include "board/ModuleBoard.h"

#include <QFrame>

class QLabel;

namespace board {

class PlethView;

// One module on the board: its names, SpO2 and pulse rate large, PI, the module's status, a small
// pleth trace and how long ago its numerics came. Grey while it is offline or sends no data, the
// alarm yellow while a limit alarm stands. Every text is a label, so assistive technology reads
// it. A double-click asks for the module's detail.
class ModuleTile : public QFrame {
    Q_OBJECT

public:
    ModuleTile(const Module& module, QWidget* parent = nullptr);

    // Shows the module as it is at `now`; `greyed` while the broker is unreachable.
    void Show(const Module& module, PresenceAt presence, WallTime now, bool greyed);
    // The trace moved.
    void UpdateTrace();
    const ModuleKey& Key() const { return m_key; }

signals:
    void DetailRequested(const ModuleKey& key);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* AddLabel(const char* name, const QString& field);
    void SetColours(const QColor& background, const QColor& text);

    ModuleKey m_key;
    QLabel* m_station = nullptr;
    QLabel* m_module = nullptr;
    QLabel* m_spo2 = nullptr;
    QLabel* m_pulse = nullptr;
    QLabel* m_pi = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_presence = nullptr;
    QLabel* m_age = nullptr;
    QLabel* m_alarm = nullptr;
    PlethView* m_trace = nullptr;
    QColor m_background;
};

// "21:04:05", with the date when it is not today.
QString ShortTime(WallTime time);

} // namespace board
