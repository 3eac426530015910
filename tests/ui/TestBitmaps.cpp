// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestBitmaps.h"

#include <QFile>

#include <stdexcept>

#include "imaging/BmpWriter.h"

orbelt::Palette GreyPalette(int entries)
{
    orbelt::Palette palette;
    for (int i = 0; i < entries; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette.push_back({level, level, level});
    }
    return palette;
}

orbelt::IndexedBitmap UniformBitmap(int width, int height, std::uint8_t value, orbelt::Palette palette)
{
    orbelt::IndexedBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.palette = std::move(palette);
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height, value);
    return bitmap;
}

void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::vector<std::uint8_t> ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

void WriteBmp8(const QString& path, const orbelt::IndexedBitmap& bitmap)
{
    WriteBytes(path, orbelt::EncodeBmp8(bitmap));
}

void WriteBmp24(const QString& path, int width, int height)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * height);
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    bytes.push_back('B');
    bytes.push_back('M');
    put(54 + imageSize, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(imageSize, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    bytes.resize(bytes.size() + imageSize, 0x80);
    WriteBytes(path, bytes);
}
