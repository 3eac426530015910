// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MaskPicture.h"

#include <QPainter>

QPixmap MaskPicture(orbelt::MaskShape shape, qreal devicePixelRatio)
{
    constexpr int kSide = 32;
    constexpr int kCell = 10;
    constexpr int kPitch = 11;  // a cell and a 1-pixel gap: 3 * 11 - 1 = 32
    QPixmap pixmap(QSize(kSide, kSide) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    const QColor filled(0x1f, 0x3f, 0x7a);
    const QColor empty(0xff, 0xff, 0xff);
    const QColor outline(0x8c, 0x96, 0xa8);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const bool inWindow = shape == orbelt::kMaskSquare || row == 1 || column == 1;
            const QRect cell(column * kPitch, row * kPitch, kCell, kCell);
            painter.fillRect(cell, inWindow ? filled : empty);
            if (!inWindow) {
                painter.setPen(outline);
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
            }
        }
    }
    return pixmap;
}
