// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "imaging/DecodedImage.h"

namespace orbelt {

// True for the netpbm family's "P1" to "P7" signatures.
bool HasNetpbmSignature(std::span<const std::uint8_t> bytes);

// Reads the first picture of a binary (P5) or plain (P2) PGM file with a
// maxval of at most 255; the values are taken as they are. The other
// netpbm formats are recognised and refused with a way to convert them.
DecodedImage DecodePgm(std::span<const std::uint8_t> bytes);

// A binary PGM (P5) with the given maxval.
EncodedImage EncodePgm(const IndexedBitmap& bitmap, int maxValue);

}  // namespace orbelt
