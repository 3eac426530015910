// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include "imaging/Bitmap.h"

// The image layer's pictures as Qt images for the views.

// An 8-bit image with the bitmap's colour table; indices beyond the table are black.
QImage IndexedQImage(const orbelt::IndexedBitmap& bitmap);
