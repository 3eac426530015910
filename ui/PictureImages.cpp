// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PictureImages.h"

#include <algorithm>
#include <cstring>

QImage IndexedQImage(const orbelt::IndexedBitmap& bitmap)
{
    if (bitmap.Empty())
        return {};
    QImage image(bitmap.width, bitmap.height, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    // Every byte value gets a colour, so a pixel beyond the palette shows as black.
    QList<QRgb> table(256, qRgb(0, 0, 0));
    const std::size_t entries = std::min<std::size_t>(bitmap.palette.size(), 256);
    for (std::size_t i = 0; i < entries; ++i) {
        const orbelt::BgrColor& c = bitmap.palette[i];
        table[static_cast<qsizetype>(i)] = qRgb(c.red, c.green, c.blue);
    }
    image.setColorTable(table);
    for (int row = 0; row < bitmap.height; ++row)
        std::memcpy(image.scanLine(row), bitmap.Row(row), static_cast<std::size_t>(bitmap.width));
    return image;
}
