// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Medians of a run of pixels whose windows may all differ in size, one
// pixel per vector lane: each lane finds its median bit by bit as one more
// than the largest m with no more than half its non-zero values in 1 .. m,
// counting over the cells of the run's largest window, ring by ring, each
// lane only the rings within its own window. The cost depends on the
// largest window in the run, not on the mix.
// Serves squares of every half-size from 1 and crosses of every size.
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <bit>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "engine/FilterSettings.h"
#include "engine/kernel/NibbleTable.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

// The lanes count their cells ring by ring, from the centre out, each ring
// into byte counts that all lanes add up, then each lane keeps the ring's
// count when the ring lies within its own window. The rings of up to
// kByteRings are added up in bytes (kByteRingCells cells at most), the
// others in words.
inline constexpr int kByteRings = 7;
constexpr int SquareCellsUpTo(int ring)
{
    return (2 * ring + 1) * (2 * ring + 1);
}
static_assert(SquareCellsUpTo(kByteRings) <= 255 && 8 * kLargestHalf <= 255,
              "byte counts hold the rings up to kByteRings, and any one ring");

// Counts of each lane's cells below `limit` (per lane), over the rings of
// the lanes' windows up to `largest`, each lane only within its own window
// (`inside[k]`: the lanes whose window takes in ring k).
template <class Cells>
inline LaneCounts CountBelow(const Cells& cells, const Signed32* inside, int largest, Signed32 limit)
{
    auto below = [&](const std::int8_t* cell) {
        Signed32 v;
        std::memcpy(&v, cell, sizeof v);
        return reinterpret_cast<Bytes32>(v < limit);  // a true lane is all ones: -1
    };
    Bytes32 bytes = Bytes32{} - (below(cells.Centre()) & reinterpret_cast<Bytes32>(inside[0]));
    LaneCounts total;
    for (int k = 1; k <= largest; ++k) {
        // Two counts, so that the additions do not all wait for one another.
        Bytes32 a{}, b{};
        cells.ForRing(k, [&](const std::int8_t* first, const std::int8_t* second) {
            a -= below(first);
            b -= below(second);
        });
        bytes += (a + b) & reinterpret_cast<Bytes32>(inside[k]);
        if (k == kByteRings) {
            total = total + Widened(bytes);
            bytes = Bytes32{};
        }
    }
    return total + Widened(bytes);
}

// The ranked cells around a run's pixels, one per lane, ring by ring: the
// cells of ring k come in pairs, at the same places relative to every
// lane's centre.
struct RunRings {
    const Strip& strip;
    int row;
    int first;

    const std::int8_t* Centre() const { return strip.RankedRow(row) + first; }
};

// Square windows: ring k is the border of the square of half-size k: its
// top and bottom rows cell by cell, then its left and right sides row by
// row, each two pairs of cells at a time and its odd pair last.
struct SquareRings : RunRings {
    template <class Visit>
    void ForRing(int k, Visit visit) const
    {
        const std::int8_t* top = strip.RankedRow(row - k) + first - k;
        const std::ptrdiff_t down = 2 * k * kPaddedStride;
        const std::int8_t* const right = top + 2 * k;
        for (; top < right; top += 2) {
            visit(top, top + down);
            visit(top + 1, top + 1 + down);
        }
        visit(right, right + down);
        const std::int8_t* left = strip.RankedRow(row - k + 1) + first - k;
        const std::int8_t* const last = left + (2 * k - 2) * kPaddedStride;
        for (; left < last; left += 2 * kPaddedStride) {
            visit(left, left + 2 * k);
            visit(left + kPaddedStride, left + kPaddedStride + 2 * k);
        }
        visit(last, last + 2 * k);
    }
};

// Crosses: ring k is the four cells k away along the row and the column.
struct CrossRings : RunRings {
    template <class Visit>
    void ForRing(int k, Visit visit) const
    {
        const std::int8_t* centre = strip.RankedRow(row) + first;
        visit(centre - k, centre + k);
        visit(strip.RankedRow(row - k) + first, strip.RankedRow(row + k) + first);
    }
};

// Each lane's median, one more than the largest m with no more than `rank`
// of its non-zero values in 1 .. m, m in base + 1 .. base + 2 * kTop - 1
// (kTop a power of two or 0, base + 2 * kTop at most 256, base taken
// modulo 256), found bit by bit from kTop down.
template <int kTop, class Cells>
inline Bytes32 LaneMediansBetween(const Cells& cells, const Signed32* inside, int largest, Bytes32 base,
                                  LaneCounts rank)
{
    static_assert(kTop == 0 || std::has_single_bit(static_cast<unsigned>(kTop)));
    Bytes32 t{};
    for (int bit = kTop; bit >= 1; bit >>= 1) {
        const Bytes32 candidate = base + t + static_cast<std::uint8_t>(bit);
        const Signed32 fits = NotAbove(CountBelow(cells, inside, largest, UpToLimit(candidate)), rank);
        t += reinterpret_cast<Bytes32>(fits) & static_cast<std::uint8_t>(bit);
    }
    return base + 1 + t;
}

template <class Cells>
inline void LaneMediansOf(const Cells& cells, const Run& run, Bytes32 halves, const NibbleTable* nibbles,
                          std::uint8_t* out)
{
    int largest = kLargestHalf;
    while (largest > 0 && LanesOf(reinterpret_cast<Bytes32>(halves >= static_cast<std::uint8_t>(largest))) == 0)
        --largest;
    Signed32 inside[kLargestHalf + 1];
    for (int k = 0; k <= largest; ++k)
        inside[k] = halves >= static_cast<std::uint8_t>(k);
    if (nibbles) {
        const NibbleTable::RunNibbles nibble = nibbles->MedianNibbles(run.row, run.first, run.lanes, halves);
        const auto between = [&](auto top) {
            return LaneMediansBetween<decltype(top)::value>(cells, inside, largest, nibble.base, nibble.rank);
        };
        Bytes32 medians;
        // The rounds fixed at compile time, so that they are straight-line code.
        switch (nibble.rounds) {
        case 0: medians = between(std::integral_constant<int, 0>{}); break;
        case 1: medians = between(std::integral_constant<int, 1>{}); break;
        case 2: medians = between(std::integral_constant<int, 2>{}); break;
        case 3: medians = between(std::integral_constant<int, 4>{}); break;
        case 4: medians = between(std::integral_constant<int, 8>{}); break;
        case 5: medians = between(std::integral_constant<int, 16>{}); break;
        case 6: medians = between(std::integral_constant<int, 32>{}); break;
        case 7: medians = between(std::integral_constant<int, 64>{}); break;
        default:
            assert(nibble.rounds == 8);
            medians = between(std::integral_constant<int, 128>{});
            break;
        }
        StoreBytes(out, medians & ~nibble.none);
        return;
    }
    const LaneCounts nonzero = CountBelow(cells, inside, largest, UpToLimit(Bytes32{} + 255));
    const Bytes32 medians = LaneMediansBetween<128>(cells, inside, largest, Bytes32{}, Halved(nonzero));
    StoreBytes(out, medians & ~reinterpret_cast<Bytes32>(IsZero(nonzero)));
}

// Writes the medians of the run's lanes to out[0 .. kLanes - 1] (lanes the
// run does not ask for get a value that means nothing); the strip's cells
// must be ranked (Strip::RankCells). For squares, `nibbles` (built for the
// strip) gives the group of values that holds each median, which leaves the
// rounds of the widest of the run's groups to count (four for groups of
// 16 values, against eight); without it every bit is counted.
inline void LaneMedians(const Strip& strip, int maskType, const Run& run, const NibbleTable* nibbles, std::uint8_t* out)
{
    const Bytes32 halves = LoadBytes(strip.half[run.row] + run.first) & LaneMask(run.lanes);
    if (maskType == kMaskCross)
        LaneMediansOf(CrossRings{{strip, run.row, run.first}}, run, halves, nullptr, out);
    else
        LaneMediansOf(SquareRings{{strip, run.row, run.first}}, run, halves, nibbles, out);
}

ORBELT_KERNEL_END
