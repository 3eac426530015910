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

QImage RgbQImage(const orbelt::RgbImage& source)
{
    if (source.Empty())
        return {};
    QImage image(source.width, source.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::uint8_t* bgrx = source.bgrx.data();
    for (int row = 0; row < source.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < source.width; ++column, bgrx += 4)
            line[column] = qRgb(bgrx[2], bgrx[1], bgrx[0]);
    }
    return image;
}
