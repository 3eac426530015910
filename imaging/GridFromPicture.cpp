// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/GridFromPicture.h"

namespace orbelt {

T2DByteArray GridFromBitmap(const IndexedBitmap& bitmap)
{
    if (bitmap.Empty())
        return {};
    T2DByteArray grid(static_cast<std::size_t>(bitmap.height));
    for (int row = 0; row < bitmap.height; ++row)
        grid[row].assign(bitmap.Row(row), bitmap.Row(row) + bitmap.width);
    return grid;
}

}  // namespace orbelt
