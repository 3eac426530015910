// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one call of the kernel is asked to do: plain data, the same for the
// code of every instruction set. Internal to the fast kernel.

#include <cstddef>
#include <cstdint>

namespace orbelt {
class KernelProgress;
}

namespace orbelt::kernel {

// Where a grid's rows are: a table of row starts, or base + row * stride.
template <class Byte>
struct RowsOf {
    Byte* const* table = nullptr;
    Byte* base = nullptr;
    std::ptrdiff_t stride = 0;

    Byte* operator[](int row) const { return table ? table[row] : base + static_cast<std::ptrdiff_t>(row) * stride; }
};

// The method the planner is made to prefer for every pixel the method can
// serve (tests only): see ForceMedianMethod.
enum class Method : std::uint8_t { Planned, Network, Lanes, Search, ColumnHistogram };

struct Job {
    RowsOf<const std::uint8_t> source;
    RowsOf<std::uint8_t> result;
    int height = 0;
    int width = 0;
    int maskType = 0;
    int initialHalf = 0;
    int porog = 0;
    Method forced = Method::Planned;
};

// The part of the picture one call works out.
struct Area {
    int firstRow, endRow;
    int firstColumn, endColumn;
};

}  // namespace orbelt::kernel
