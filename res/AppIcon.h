#pragma once

#include <QIcon>
#include <QPixmap>

// The icon's picture, a pleth wave with a beat mark, drawn at size x size pixels.
QPixmap DrawAppIcon(int size);

// Icon 128: the picture at 32 x 32 and 16 x 16.
QIcon LoadAppIcon();
