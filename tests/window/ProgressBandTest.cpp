/*
 * Checks that ChangedBand, given a progress bar and two values, returns a rectangle covering all
 * pixels that differ between them. The bar is rendered at both values and the images are compared
 * pixel by pixel, for several styles, orientations and directions. A band that is too small would
 * leave stale pixels if only that part were repainted.
 */
#include "framework/ProgressPos.h"

#include <QImage>
#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The smallest rectangle holding every pixel that differs between the two images.
QRect Difference(const QImage& a, const QImage& b) {
    // It starts as a null rectangle, and uniting with one yields the other operand, so equal
    // images return an empty result. Both images must have the same size, as the loops use the
    // first one's bounds.
    QRect changed;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

QImage Shown(QProgressBar& bar, int value) {
    bar.setValue(value);
    return bar.grab().toImage();
}
} // namespace

TEST(ProgressBand, EveryPixelAMoveChangesLiesInItsBand) {
    const struct {
        const char* style;
        Qt::Orientation orientation;
        QSize size;
        bool inverted;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"Windows", Qt::Vertical, {42, 258}, false, Qt::LeftToRight}, // the monitor's bar
        {"Windows", Qt::Horizontal, {258, 30}, false, Qt::LeftToRight},
        {"Windows", Qt::Horizontal, {258, 30}, false, Qt::RightToLeft},
        {"Windows", Qt::Vertical, {42, 100}, true, Qt::LeftToRight},
        {"Fusion", Qt::Vertical, {42, 258}, false, Qt::LeftToRight},
        {"Fusion", Qt::Horizontal, {258, 30}, true, Qt::LeftToRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.orientation << " inverted "
                                        << c.inverted << " direction " << c.direction);
        // setStyle does not take ownership. The style is declared before the bar so that it is
        // destroyed after it.
        const std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(c.style)));
        ASSERT_NE(style, nullptr);
        QProgressBar bar;
        bar.setStyle(style.get());
        bar.setOrientation(c.orientation);
        bar.setInvertedAppearance(c.inverted);
        bar.setLayoutDirection(c.direction);
        // Percentage text would change with the value too; without it the differences come from
        // the bar alone.
        bar.setTextVisible(false);
        bar.setRange(0, 10);
        bar.resize(c.size);
        for (int from = 0; from <= 10; ++from) {
            const QImage before = Shown(bar, from);
            // All 121 pairs are tried, so rising, falling and unchanged values are covered,
            // including both ends.
            for (int to = 0; to <= 10; ++to) {
                const QRect changed = Difference(before, Shown(bar, to));
                const QRect band = ChangedBand(bar, from, to);
                // Equal values change nothing, and contains() is false for a null rectangle, so an
                // empty difference has to be accepted separately.
                EXPECT_TRUE(band.contains(changed) || changed.isEmpty())
                    << from << " -> " << to << ": changed " << changed.x() << "," << changed.y()
                    << " " << changed.width() << "x" << changed.height() << ", band " << band.x()
                    << "," << band.y() << " " << band.width() << "x" << band.height();
            }
        }
    }
}
