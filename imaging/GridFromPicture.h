// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/T2DByteArray.h"
#include "imaging/Bitmap.h"

namespace orbelt {

// The grid of colour-table indices of the bitmap, row 0 at the top.
T2DByteArray GridFromBitmap(const IndexedBitmap& bitmap);

}  // namespace orbelt
