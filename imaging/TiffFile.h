// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "imaging/DecodedImage.h"

namespace orbelt {

// True for the four byte orders and versions a TIFF file may start with.
bool HasTiffSignature(std::span<const std::uint8_t> bytes);

// Reads the first page of a TIFF with one 8-bit grey or palette channel,
// in strips or tiles, uncompressed or LZW, Deflate or PackBits compressed.
// A grey page whose 0 is white comes out as a palette of falling greys.
DecodedImage DecodeTiff(std::span<const std::uint8_t> bytes);

// Writes an 8-bit grey TIFF (values scaled to 0..255 when maxValue is
// below 255) or an 8-bit palette TIFF, in strips, with the given
// compression scheme (1 none, 5 LZW, 8 Deflate, 32773 PackBits).
EncodedImage EncodeTiff(const IndexedBitmap& bitmap, ImageKind kind, int maxValue, int compression);

}  // namespace orbelt
