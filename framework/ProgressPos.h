#pragma once

class QProgressBar;

// Moves a progress bar to a position, shown clamped to its range (a bar ignores values outside
// it). The bar repaints with the window's next paint instead of at once for every change.
void SetProgressPos(QProgressBar& bar, int position);
