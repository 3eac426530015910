// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace orbelt {

// The pixel grid: grid[row][column], row 0 is the top row as displayed.
// Values are the stored 8-bit pixel values (palette indices), compared as
// numbers. Bounds are always taken from the grid itself: the row count and
// the particular row's own length.
using T2DByteArray = std::vector<std::vector<std::uint8_t>>;

// A grid of `height` rows of `width` bytes, all set to `fill`.
inline T2DByteArray MakeGrid(int height, int width, std::uint8_t fill = 0)
{
    return T2DByteArray(height > 0 ? static_cast<std::size_t>(height) : 0,
                        std::vector<std::uint8_t>(width > 0 ? static_cast<std::size_t>(width) : 0, fill));
}

}  // namespace orbelt
