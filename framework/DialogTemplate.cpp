/*
 * Converts template rectangles from dialog units to pixels.
 */
#include "framework/DialogTemplate.h"

#include <cmath>

namespace {
constexpr int kBaseUnitX = 9;
constexpr int kBaseUnitY = 16;

int MapX(int units) {
    return static_cast<int>(std::lround(units * static_cast<double>(kBaseUnitX) / 4.0));
}
int MapY(int units) {
    return units * kBaseUnitY / 8;
}
} // namespace

QRect MapDialogRect(int x, int y, int w, int h) {
    // For x 1 and w 1 the edges fall at 2 and 5, giving width 3, although MapX(1) is 2.
    const int left = MapX(x);
    const int top = MapY(y);
    return {left, top, MapX(x + w) - left, MapY(y + h) - top};
}
