// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sizes the fast kernel is built around, and what they must satisfy.
// Internal to the fast kernel.

#include "engine/FilterSettings.h"

namespace orbelt::kernel {

// The largest window's half-size (21 x 21), and the last half-size the
// growth loop measures: it runs while n < 21, so a pixel that passes at
// 19 x 19 gets the largest window without its ring being measured.
inline constexpr int kLargestHalf = (kLargestMask - 1) / 2;
inline constexpr int kLastMeasuredHalf = kLargestHalf - 1;
static_assert(kLargestHalf == 10 && kLastMeasuredHalf == 9);

// A band is worked out kBandRows rows at a time, in strips of
// kStripColumns columns, so that the scratch memory does not grow with the
// picture's width.
inline constexpr int kBandRows = 32;
inline constexpr int kStripColumns = 256;

// Pixels whose medians are found together, one per vector lane.
inline constexpr int kLanes = 32;
static_assert(kStripColumns % kLanes == 0, "runs of lanes never straddle a strip");

// The zero border around the rows the medians read: a cell outside the
// grid is a 0 there, which the median ignores, as the plain routine leaves
// an unused 0 slot for it. The medians also read whole vectors of kLanes
// bytes from the leftmost cell of a run's windows.
inline constexpr int kPad = kLargestHalf;
inline constexpr int kPaddedRows = kBandRows + 2 * kPad;
inline constexpr int kPaddedStride = kPad + kStripColumns + kPad + kLanes + kLanes;
static_assert(kPaddedStride >= kPad + kStripColumns + kLargestHalf + kLanes,
              "a run's vectors stay inside a padded row");

// The growth test measures windows up to kLastMeasuredHalf around the
// band's pixels, so its tiles carry that many cells of margin on each side.
inline constexpr int kTileMargin = kLastMeasuredHalf;
inline constexpr int kTileRows = kBandRows + 2 * kTileMargin;
// A tile row is worked on in whole vectors, with a guard vector each side.
inline constexpr int kTileVectors = (kStripColumns + 2 * kTileMargin + kLanes - 1) / kLanes;
inline constexpr int kTileStride = (kTileVectors + 2) * kLanes;

// Half-sizes fit a byte, and counts of a lane's cells a signed byte's range
// once taken less one (the largest window holds 441 cells, so counts of
// the largest square are kept in 16 bits).
static_assert(kLargestHalf < 128);

}  // namespace orbelt::kernel
