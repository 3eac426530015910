// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "imaging/DecodedImage.h"

namespace orbelt {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Reads a PNG with one grey or palette channel of 1, 2, 4 or 8 bits; the
// lower depths come out one value (or index) per byte, unscaled.
DecodedImage DecodePng(std::span<const std::uint8_t> bytes);

// Writes an 8-bit grey PNG (values scaled to 0..255 when maxValue is below
// 255) or an 8-bit palette PNG with the bitmap's palette and transparency.
EncodedImage EncodePng(const IndexedBitmap& bitmap, ImageKind kind, int maxValue,
                       std::span<const std::uint8_t> paletteAlpha);

}  // namespace orbelt
