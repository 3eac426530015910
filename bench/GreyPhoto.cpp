// SPDX-License-Identifier: GPL-3.0-or-later
#include "GreyPhoto.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "imaging/BmpReader.h"

namespace orbelt::bench {

std::optional<T2DByteArray> ReadGreyPhoto(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const BmpReadResult read = ReadBmp(bytes);
    if (read.verdict != BmpVerdict::Accepted) {
        std::fprintf(stderr, "%s: %s\n", path, read.reason.c_str());
        return std::nullopt;
    }
    const IndexedBitmap& bitmap = read.bitmap;
    std::array<std::uint8_t, 256> grey{};
    for (std::size_t i = 0; i < bitmap.palette.size() && i < grey.size(); ++i) {
        const BgrColor& c = bitmap.palette[i];
        grey[i] = static_cast<std::uint8_t>((299 * c.red + 587 * c.green + 114 * c.blue + 500) / 1000);
    }
    T2DByteArray grid = MakeGrid(bitmap.height, bitmap.width);
    for (int r = 0; r < bitmap.height; ++r)
        for (int q = 0; q < bitmap.width; ++q)
            grid[r][q] = grey[bitmap.Row(r)[q]];
    return grid;
}

}  // namespace orbelt::bench
