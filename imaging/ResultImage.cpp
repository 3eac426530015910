// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ResultImage.h"

#include <cstddef>

namespace orbelt {
namespace {

// The image is as wide as the grid's first row; shorter rows are filled with
// index 0 and longer ones cut, so a ragged grid cannot reach past a row.
int GridWidth(const T2DByteArray& grid)
{
    return grid.empty() ? 0 : static_cast<int>(grid.front().size());
}

std::uint8_t Cell(const T2DByteArray& grid, int row, int column)
{
    const auto& cells = grid[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : 0;
}

}  // namespace

RgbImage ResultImage(const T2DByteArray& result, const Palette& palette)
{
    RgbImage image;
    image.width = GridWidth(result);
    image.height = image.width > 0 ? static_cast<int>(result.size()) : 0;
    image.bgrx.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    std::uint8_t* out = image.bgrx.data();
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column, out += 4) {
            const std::uint8_t index = Cell(result, row, column);
            const BgrColor colour = index < palette.size() ? palette[index] : BgrColor{};
            out[0] = colour.blue;
            out[1] = colour.green;
            out[2] = colour.red;
            out[3] = 0;
        }
    }
    return image;
}

RgbImage ResultImage(const IndexedBitmap& result)
{
    RgbImage image;
    image.width = result.Empty() ? 0 : result.width;
    image.height = result.Empty() ? 0 : result.height;
    image.bgrx.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    std::uint8_t* out = image.bgrx.data();
    for (const std::uint8_t index : result.pixels) {
        if (out == image.bgrx.data() + image.bgrx.size())
            break;
        const BgrColor colour = index < result.palette.size() ? result.palette[index] : BgrColor{};
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
        out[3] = 0;
        out += 4;
    }
    return image;
}

IndexedBitmap IndexedResult(const T2DByteArray& result, const Palette& palette)
{
    IndexedBitmap bitmap;
    bitmap.width = GridWidth(result);
    bitmap.height = bitmap.width > 0 ? static_cast<int>(result.size()) : 0;
    bitmap.palette = palette;
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    for (int row = 0; row < bitmap.height; ++row)
        for (int column = 0; column < bitmap.width; ++column)
            bitmap.Row(row)[column] = Cell(result, row, column);
    return bitmap;
}

}  // namespace orbelt
