// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

#include "engine/FilterSettings.h"

// A 32 x 32 picture of a 3 x 3 window: every cell filled for the square
// mask, only the centre row and column for the cross.
QPixmap MaskPicture(orbelt::MaskShape shape, qreal devicePixelRatio = 1.0);
