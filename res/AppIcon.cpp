/*
 * Paints the picture with QPainter on a transparent pixmap, in a 32-unit design grid scaled to the
 * size asked for. The layers go on back to front: rounded background, wave, red dot. The icon is
 * made by painting the picture afresh for each size rather than by shrinking one.
 */
#include "res/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// res/orteva-dazi.svg draws the same picture for the desktop.
QPixmap DrawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pixels per design unit: 1 at size 32, 0.5 at size 16.
    const double s = size / 32.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x20, 0x40));
    painter.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 5 * s, 5 * s);

    QPainterPath wave;
    wave.moveTo(3 * s, 21 * s);
    wave.lineTo(9 * s, 21 * s);
    wave.cubicTo(11 * s, 21 * s, 12 * s, 6 * s, 14 * s, 6 * s);
    wave.cubicTo(16 * s, 6 * s, 16 * s, 17 * s, 18 * s, 17 * s);
    wave.cubicTo(19 * s, 17 * s, 20 * s, 14 * s, 21 * s, 14 * s);
    wave.cubicTo(23 * s, 14 * s, 24 * s, 21 * s, 26 * s, 21 * s);
    wave.lineTo(29 * s, 21 * s);
    // Without this the background's brush would still be set and drawPath would fill the area
    // under the open curve.
    painter.setBrush(Qt::NoBrush);
    // The minimum keeps the line visible when small: at size 16, 2.2 * 0.5 = 1.1 is raised to 1.5,
    // while size 32 keeps 2.2.
    painter.setPen(QPen(QColor(0x80, 0xFF, 0xFF), std::max(1.5, 2.2 * s), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0x30, 0x30));
    painter.drawEllipse(QPointF(25 * s, 8 * s), 3.2 * s, 3.2 * s);
    return pixmap;
}

QIcon LoadAppIcon() {
    QIcon icon;
    icon.addPixmap(DrawAppIcon(32));
    icon.addPixmap(DrawAppIcon(16));
    return icon;
}
