// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/T2DByteArray.h"
#include "imaging/Bitmap.h"

namespace orbelt {

// The result grid in colour: each pixel takes the palette entry its value
// selects; a value beyond the palette's last entry is black.
RgbImage ResultImage(const T2DByteArray& result, const Palette& palette);

// A filtered bitmap in colour, as above, from its own palette.
RgbImage ResultImage(const IndexedBitmap& result);

// The result grid as an 8-bit bitmap with the source's palette.
IndexedBitmap IndexedResult(const T2DByteArray& result, const Palette& palette);

}  // namespace orbelt
