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

// Where a grid's rows are: `column` bytes on from the starts in a table,
// or base + row * stride.
template <class Byte>
struct RowsOf {
    Byte* const* table = nullptr;
    std::ptrdiff_t column = 0;
    Byte* base = nullptr;
    std::ptrdiff_t stride = 0;

    Byte* operator[](int row) const
    {
        return table ? table[row] + column : base + static_cast<std::ptrdiff_t>(row) * stride;
    }
    // The same grid from row `top` and column `left`.
    RowsOf From(int top, int left) const
    {
        RowsOf rows = *this;
        if (table) {
            rows.table += top;
            rows.column += left;
        } else {
            rows.base += static_cast<std::ptrdiff_t>(top) * stride + left;
        }
        return rows;
    }
};

// The method the planner is made to prefer for every pixel the method can
// serve (tests only): see ForceMedianMethod.
enum class Method : std::uint8_t { Planned, Network, Lanes, Search, ColumnHistogram };

// How the results reach the grid: stored as each run is done, through the
// caches (a thread working alone), or kept in a row of the thread's own and
// written once the row is done, past the caches (threads working on parts
// of one result: stored through the caches, it cost them up to 16 % of
// the speed at 8 and 15 threads, 4-12 % most often; past them, on one
// thread, 1-2 % of its speed when the result is memory not written before).
enum class ResultStores : std::uint8_t { Cached, Streamed };

struct Job {
    RowsOf<const std::uint8_t> source;
    RowsOf<std::uint8_t> result;
    int height = 0;
    int width = 0;
    int maskType = 0;
    int initialHalf = 0;
    int porog = 0;
    Method forced = Method::Planned;
    ResultStores stores = ResultStores::Cached;
};

// The part of the picture one call works out.
struct Area {
    int firstRow, endRow;
    int firstColumn, endColumn;
};

}  // namespace orbelt::kernel
