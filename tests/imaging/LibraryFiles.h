// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/Bitmap.h"

namespace orbelt::test {

// A small PNG written by libpng itself. `samples` holds one value per
// channel per pixel, top row first, in the range of the bit depth (for 16
// bits the 8-bit value is written twice over).
struct PngSpec {
    int width = 5;
    int height = 3;
    int bitDepth = 8;
    int colourType = 0;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    std::vector<std::uint8_t> samples;
    Palette palette;                  // colour type 3
    std::vector<std::uint8_t> alpha;  // colour type 3: the tRNS entries
};
std::vector<std::uint8_t> MakePng(const PngSpec& spec);

// A small TIFF written by libtiff itself: strips of `rowsPerStrip` rows, or
// square tiles of `tileSide` (a multiple of 16) pixels.
struct TiffSpec {
    int width = 5;
    int height = 3;
    int bitsPerSample = 8;  // 8 or 16 (each 8-bit value written twice over)
    int samplesPerPixel = 1;
    int photometric = 1;  // PHOTOMETRIC_*: 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette
    int compression = 1;  // COMPRESSION_*
    int rowsPerStrip = 2;
    int tileSide = 0;
    std::vector<std::uint8_t> samples;
    Palette palette;                 // photometric 3, up to 256 entries
    bool eightBitColourMap = false;  // colour map entries 0..255, as some writers store them
    bool secondPage = false;         // append a second page of other pixels
};
std::vector<std::uint8_t> MakeTiff(const TiffSpec& spec);

}  // namespace orbelt::test
