// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "engine/T2DByteArray.h"

namespace orbelt {

// By how many percent `neighbour` differs from `centre`:
// 100 * |c' - neighbour| / c', where c' is the centre, or 1 for a centre of 0.
// Not capped at 100. A difference that is mathematically a whole number comes
// out as exactly that number, because thresholds are compared with it strictly.
double RelativeDifference(std::uint8_t centre, std::uint8_t neighbour);

// The median of the non-zero values among the first `length` bytes: the
// value at position count / 2 of the sorted non-zero values (the upper middle
// for an even count), or 0 when every byte is 0. Reorders `values`.
std::uint8_t MedianOfNonZero(std::uint8_t* values, int length);

// a when a > b, otherwise b.
double Max(double a, double b);

// The new value of the pixel at (row, column): the median of the non-zero
// values of a window that starts at MaskSize and widens in steps of 2, up
// to 21, while every neighbour in it differs from the centre by less than
// Porog percent, stepping back once when a widening fails. The grid is only
// read; column and row must lie inside it. This is the plain definition of
// the filter; faster code must give the same byte for every input.
std::uint8_t AdaptiveMedianPixel(const T2DByteArray& grid, int column, int row, int MaskType, int MaskSize, int Porog);

}  // namespace orbelt
