// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/FilterSettings.h"
#include "engine/T2DByteArray.h"

namespace orbelt::test {

// "10 20 30 / 40 50 60": rows separated by '/', values by spaces.
T2DByteArray Grid(std::string_view text);

struct Cell {
    int row;
    int column;
    std::uint8_t value;
};

// A height x width grid of `fill` with a few cells set.
T2DByteArray Filled(int height, int width, std::uint8_t fill, std::initializer_list<Cell> cells = {});

// A square grid of odd side 2 * (size(ringValues) - 1) + 1 whose cells at
// Chebyshev distance d from the centre hold ringValues[d], with a few cells set.
T2DByteArray Rings(std::initializer_list<std::uint8_t> ringValues, std::initializer_list<Cell> cells = {});

// Settings from plain numbers.
FilterSettings Settings(int maskType, int maskSize, int porog, int passes = 1);

// One pass of the plain per-pixel routine over a frozen copy of `input`:
// the reference every faster or threaded run must match.
T2DByteArray PlainPass(const T2DByteArray& input, const FilterSettings& settings);

}  // namespace orbelt::test
