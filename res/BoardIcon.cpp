/*
 * Paints a dark rounded square and four tiles on it, each tile with the same short stroke, in a
 * 32-unit grid scaled to the size asked for. Only position and colour differ between tiles, so
 * they come from a small table and one loop draws them. The icon holds two separately painted
 * sizes.
 */
#include "res/BoardIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

// res/orteva-dazi-board.svg draws the same picture for the desktop.
QPixmap DrawBoardIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x20, 0x40));
    painter.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 5 * s, 5 * s);

    // Top left corner in design units. Tiles are 11 units wide, so corners at 4 and 17 cover 4 to
    // 15 and 17 to 28: a gap of 2 between them and 3 left to the background's edges at 1 and 31.
    struct Tile {
        double x;
        double y;
        QColor colour;
    };
    const std::array<Tile, 4> tiles{{
        {4, 4, QColor(0xF0, 0xF0, 0xF0)},
        {17, 4, QColor(0xFF, 0xC0, 0x00)},
        {4, 17, QColor(0xF0, 0xF0, 0xF0)},
        {17, 17, QColor(0x90, 0x90, 0x90)},
    }};
    for (const Tile& tile : tiles) {
        // Set again for each tile, since the previous round leaves the stroke's pen active and it
        // would outline this tile.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile.colour);
        painter.drawRoundedRect(QRectF(tile.x * s, tile.y * s, 11 * s, 11 * s), 1.5 * s, 1.5 * s);
        QPainterPath wave;
        wave.moveTo((tile.x + 1.5) * s, (tile.y + 8) * s);
        wave.lineTo((tile.x + 3.5) * s, (tile.y + 8) * s);
        wave.lineTo((tile.x + 5.5) * s, (tile.y + 3) * s);
        wave.lineTo((tile.x + 7) * s, (tile.y + 7) * s);
        wave.lineTo((tile.x + 9.5) * s, (tile.y + 7) * s);
        painter.setBrush(Qt::NoBrush);
        // At size 16 the width 1.4 * 0.5 = 0.7 is raised to 1.0; at size 32 it stays 1.4.
        painter.setPen(QPen(QColor(0x10, 0x20, 0x40), std::max(1.0, 1.4 * s), Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(wave);
    }
    return pixmap;
}

QIcon LoadBoardIcon() {
    QIcon icon;
    icon.addPixmap(DrawBoardIcon(32));
    icon.addPixmap(DrawBoardIcon(16));
    return icon;
}
