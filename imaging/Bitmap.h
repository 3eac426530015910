// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace orbelt {

// One colour-table entry.
struct BgrColor {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    friend bool operator==(const BgrColor&, const BgrColor&) = default;
};

using Palette = std::vector<BgrColor>;

// An 8-bit palette image in memory: `height` rows of `width` colour-table
// indices, top row first, no row padding. An index may exceed the palette.
struct IndexedBitmap {
    int width = 0;
    int height = 0;
    Palette palette;
    std::vector<std::uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* Row(int row) { return pixels.data() + static_cast<std::size_t>(row) * width; }
    const std::uint8_t* Row(int row) const { return pixels.data() + static_cast<std::size_t>(row) * width; }
};

// A true-colour image: `height` rows of `width` pixels of 4 bytes each
// (blue, green, red, 0), top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;

    bool Empty() const { return width <= 0 || height <= 0; }
};

}  // namespace orbelt
