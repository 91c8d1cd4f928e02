#include "ProgressPos.h"

#include "Dialog.h"

#include <QProgressBar>

#include <algorithm>

void SetProgressPos(CDialog& dialog, QProgressBar& bar, int position) {
    const int clamped = std::clamp(position, bar.minimum(), bar.maximum());
    if (clamped == bar.value()) {
        return;
    }
    // setValue repaints synchronously unless updates are off. The attribute is set directly:
    // setUpdatesEnabled(true) would schedule a paint of its own.
    bar.setAttribute(Qt::WA_UpdatesDisabled);
    bar.setValue(clamped);
    bar.setAttribute(Qt::WA_UpdatesDisabled, false);
    dialog.InvalidateClient(bar.geometry());
}
