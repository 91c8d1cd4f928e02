#pragma once

#include <QIcon>

// Icon 128: a pleth wave with a beat mark, drawn at 32 x 32 and 16 x 16.
QIcon LoadAppIcon();
