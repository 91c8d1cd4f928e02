#pragma once

#include <QWidget>

namespace board {

class SweepTrace;

// Draws a module's sweeping pleth trace, scaled to the samples it shows.
class PlethView : public QWidget {
public:
    explicit PlethView(const SweepTrace& trace, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SweepTrace& m_trace;
};

} // namespace board
