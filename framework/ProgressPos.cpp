#include "framework/ProgressPos.h"

#include "framework/Dialog.h"

#include <QProgressBar>
#include <QStyle>

#include <algorithm>

QRect ChangedBand(const QProgressBar& bar, int from, int to) {
    const QRect whole = bar.rect();
    const int range = bar.maximum() - bar.minimum();
    // Some styles draw a full bar differently as a whole, not only at its end.
    if (range <= 0 || from == bar.maximum() || to == bar.maximum()) {
        return whole;
    }
    const bool vertical = bar.orientation() == Qt::Vertical;
    const int length = vertical ? whole.height() : whole.width();
    // Distance of a value's fill end from where the fill starts.
    const auto fillEnd = [&](int value) {
        return static_cast<int>(static_cast<long long>(value - bar.minimum()) * length / range);
    };
    const int spare = bar.style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, &bar) +
                      bar.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &bar) + 2;
    const int near = std::max(0, std::min(fillEnd(from), fillEnd(to)) - spare);
    const int far = std::min(length, std::max(fillEnd(from), fillEnd(to)) + spare);
    // Vertical bars fill upwards, horizontal ones in the reading direction, unless inverted.
    bool fromOrigin = vertical ? bar.invertedAppearance() : !bar.invertedAppearance();
    if (!vertical && bar.layoutDirection() == Qt::RightToLeft) {
        fromOrigin = !fromOrigin;
    }
    const int start = fromOrigin ? near : length - far;
    return vertical ? QRect(0, start, whole.width(), far - near)
                    : QRect(start, 0, far - near, whole.height());
}

void SetProgressPos(CDialog& dialog, QProgressBar& bar, int position) {
    const int clamped = std::clamp(position, bar.minimum(), bar.maximum());
    const int previous = bar.value();
    if (clamped == previous) {
        return;
    }
    // setValue repaints synchronously unless updates are off. The attribute is set directly:
    // setUpdatesEnabled(true) would schedule a paint of its own.
    bar.setAttribute(Qt::WA_UpdatesDisabled);
    bar.setValue(clamped);
    bar.setAttribute(Qt::WA_UpdatesDisabled, false);
    // A bar that has never been set shows the minimum.
    const int shown = previous < bar.minimum() ? bar.minimum() : previous;
    dialog.InvalidateClient(ChangedBand(bar, shown, clamped).translated(bar.pos()));
}
