/*
 * Draws the application's camera icon in code, so each size is painted from the shapes instead of
 * being scaled from a bitmap. appIcon collects six sizes from appIconPixmap, which hands a
 * transparent pixmap to paintAppIcon.
 */
#include "ui/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace vistrel {

QPixmap appIconPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so the area around the camera has to be cleared.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintAppIcon(p, size);
    return pixmap;
}

void paintAppIcon(QPainter& p, int size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates and pen widths below are on a 32-unit grid; at size 64 each unit covers 2
    // pixels.
    p.scale(size / 32.0, size / 32.0);

    // Body with a viewfinder hump.
    QLinearGradient body(0, 8, 0, 28);
    body.setColorAt(0, QColor(90, 96, 110));
    body.setColorAt(1, QColor(36, 40, 50));
    p.setPen(QPen(QColor(20, 22, 28), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(10, 5, 10, 5), 1.5, 1.5);
    // Drawn after the hump to cover its lower edge, from 8.5 to 10.
    p.drawRoundedRect(QRectF(2, 8.5, 28, 19), 3, 3);

    // Lens: dark ring, blue glass, highlight.
    p.setBrush(QColor(18, 18, 22));
    p.drawEllipse(QPointF(16, 18), 8, 8);
    QRadialGradient glass(QPointF(14, 16), 7);
    glass.setColorAt(0, QColor(120, 180, 255));
    glass.setColorAt(0.6, QColor(30, 70, 160));
    glass.setColorAt(1, QColor(10, 20, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(QPointF(16, 18), 5.5, 5.5);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(13.8, 15.8), 1.6, 1.6);

    // Recording light.
    p.setBrush(QColor(230, 30, 30));
    p.setPen(QPen(QColor(120, 0, 0), 0.6));
    p.drawEllipse(QPointF(26, 12.5), 2, 2);
    p.restore();
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(appIconPixmap(size));
    return icon;
}

}  // namespace vistrel
