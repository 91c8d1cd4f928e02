#pragma once

#include <QIcon>
#include <QPixmap>

// The station board's icon: a two-by-two board of tiles, one in the alarm yellow and one grey,
// each with a stroke of pleth, drawn at size x size pixels.
QPixmap DrawBoardIcon(int size);

// The picture at 32 x 32 and 16 x 16.
QIcon LoadBoardIcon();
