#include "ProgressPos.h"

#include <QProgressBar>

#include <algorithm>

void SetProgressPos(QProgressBar& bar, int position) {
    const int clamped = std::clamp(position, bar.minimum(), bar.maximum());
    if (clamped == bar.value()) {
        return;
    }
    // setValue repaints synchronously; with updates off it only schedules a paint when they
    // come back on.
    bar.setUpdatesEnabled(false);
    bar.setValue(clamped);
    bar.setUpdatesEnabled(true);
}
