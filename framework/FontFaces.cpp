#include "framework/FontFaces.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <array>
#include <cstdlib>

namespace {
constexpr std::array kHangulFaces{"Gulim", "Baekmuk Gulim", "NanumGothic", "UnDotum"};

// Qt's limits for the stretch factor, in percent.
constexpr int kMinStretch = 1;
constexpr int kMaxStretch = 4000;

// The value in [low, high] whose measure is nearest the target, for a measure that does not
// decrease as the value grows; an exact match wins, the smaller value breaks a tie.
template <class Measure> int NearestValue(int low, int high, int target, Measure measure) {
    int first = low;
    int last = high;
    while (first < last) {
        const int middle = first + (last - first) / 2;
        if (measure(middle) < target) {
            first = middle + 1;
        } else {
            last = middle;
        }
    }
    // first is the smallest value reaching the target (or high if none does).
    if (first > low && std::abs(measure(first - 1) - target) <= std::abs(measure(first) - target)) {
        return first - 1;
    }
    return first;
}
} // namespace

QString HangulFace() {
    for (const char* face : kHangulFaces) {
        const QString name = QString::fromUtf8(face);
        if (QFontDatabase::hasFamily(name)) {
            return name;
        }
    }
    return QFont().family();
}

QFont CreateCellFont(const QString& face, int cellHeight, int averageWidth) {
    QFont font(face);
    const int pixelSize = NearestValue(1, 4 * cellHeight, cellHeight, [&](int size) {
        font.setPixelSize(size);
        return QFontMetrics(font).height();
    });
    font.setPixelSize(pixelSize);
    const int stretch = NearestValue(kMinStretch, kMaxStretch, averageWidth, [&](int value) {
        font.setStretch(value);
        return QFontMetrics(font).averageCharWidth();
    });
    font.setStretch(stretch);
    return font;
}
