#pragma once

class CDialog;
class QProgressBar;

// Moves a progress bar of the dialog to a position, shown clamped to its range (a bar ignores
// values outside it). The bar repaints with the dialog's gathered client repaints instead of at
// once for every change.
void SetProgressPos(CDialog& dialog, QProgressBar& bar, int position);
