#pragma once

class CDialog;
class QProgressBar;
class QRect;

// Moves a progress bar of the dialog to a position, shown clamped to its range (a bar ignores
// values outside it). The bar repaints with the dialog's gathered client repaints instead of at
// once for every change, and only over the part that the move changes.
void SetProgressPos(CDialog& dialog, QProgressBar& bar, int position);

// The part of the bar, in its own coordinates, that a move between the two values (within its
// range) can change: the stretch between the two fill ends, with room on either side for the
// style's chunks and frame; the whole bar when either is the maximum.
QRect ChangedBand(const QProgressBar& bar, int from, int to);
