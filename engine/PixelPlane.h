// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbelt {

// A picture's pixels in one block of memory: `height` rows of `width`
// bytes, row r starting at data + r * stride. The stride may be larger than
// the width (padded rows) or negative (rows stored bottom-up). Unlike a
// T2DByteArray it costs no heap block per row, and memory that others own
// (a decoded file, a numpy array) can be filtered where it lies.
template <class Byte>
struct BasicPixelPlane {
    Byte* data = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    Byte* Row(int row) const { return data + static_cast<std::ptrdiff_t>(row) * stride; }
};

using PixelPlane = BasicPixelPlane<std::uint8_t>;
using ConstPixelPlane = BasicPixelPlane<const std::uint8_t>;

}  // namespace orbelt
