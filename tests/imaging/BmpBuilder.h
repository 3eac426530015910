// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/Bitmap.h"

namespace orbelt::test {

// The header fields of a small BMP file, each one settable, so that a test
// can build exactly the sound or damaged file it needs.
struct BmpSpec {
    std::uint32_t headerSize = 40;  // 12: core header with 16-bit sizes and 3-byte colours
    std::int32_t width = 5;
    std::int32_t height = 3;  // negative: rows stored top row first
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::optional<std::size_t> paletteEntries;  // entries written; default: what the header implies
    Palette palette;                            // default: grey, entry i is (i, i, i)
    std::vector<std::uint8_t> pixels;           // top row first; default: PatternPixels
    std::uint32_t gapBeforePixels = 0;
    std::optional<std::uint32_t> pixelOffset;  // default: where the pixels are written
    bool dropFinalRowPadding = false;
    std::optional<std::size_t> truncateTo;
};

// Distinct, non-zero indices: row r, column c holds 16 * r + c + 1.
std::vector<std::uint8_t> PatternPixels(int width, int height);

std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec);

}  // namespace orbelt::test
