// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The median of the non-zero values of the 3 x 3 squares of a run, a pixel
// per vector lane: a sorting network over the nine cells puts the zeros
// first, and the median of the others sits at position
// zeros + (9 - zeros) / 2. Serves squares of half-size 1.
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

// Knuth's 25-comparator sorting network for nine values.
inline constexpr int kNineSorter[25][2] = {{0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7},
                                           {0, 3}, {3, 6}, {0, 3}, {1, 4}, {4, 7}, {1, 4}, {2, 5}, {5, 8}, {2, 5},
                                           {1, 3}, {5, 7}, {2, 6}, {4, 6}, {2, 4}, {2, 3}, {5, 6}};

// The comparators written out one after another at compile time, so that
// the nine vectors stay in registers (a loop over the table keeps them in
// memory, a store and a load at every comparator).
template <std::size_t... kComparator>
inline void SortNine(Bytes32* v, std::index_sequence<kComparator...>)
{
    const auto exchange = [](Bytes32& x, Bytes32& y) {
        const Bytes32 low = x < y ? x : y;
        y = x < y ? y : x;
        x = low;
    };
    (exchange(v[kNineSorter[kComparator][0]], v[kNineSorter[kComparator][1]]), ...);
}

// Writes the medians of the run's lanes to out[0 .. kLanes - 1] (lanes the
// run does not ask for get the 3 x 3 median all the same).
inline void NetworkMedians(const Strip& strip, const Run& run, std::uint8_t* out)
{
    Bytes32 v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = LoadBytes(strip.Row(run.row + i / 3 - 1) + run.first + i % 3 - 1);
    Bytes32 zeros{};
    for (const Bytes32& x : v)
        zeros -= reinterpret_cast<Bytes32>(x == Bytes32{});  // a true lane is all ones, that is -1
    SortNine(v, std::make_index_sequence<std::size(kNineSorter)>{});
    const Bytes32 position = zeros + (Bytes32{} + 9 - zeros) / 2;
    Bytes32 median{};
    for (int i = 0; i < 9; ++i)
        median |= v[i] & reinterpret_cast<Bytes32>(position == static_cast<std::uint8_t>(i));
    StoreBytes(out, median);
}

ORBELT_KERNEL_END
