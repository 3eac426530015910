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

// The lanes of one run while their medians are found bit by bit, one
// counting round a bit: each lane's median is one more than the largest m
// with no more than `rank` of its non-zero values in 1 .. m, m = base + t
// with t found from its top bit down (8 once the nibble table has given
// the top four bits, 128 without it).
template <class Cells>
struct LaneSearch {
    const Cells* cells = nullptr;
    int largest = 0;
    Signed32 inside[kLargestHalf + 1];
    Bytes32 base{};
    LaneCounts rank;
    Bytes32 none{};  // all ones where the window holds no non-zero value
    Bytes32 t{};

    // With `nibbles`, the top four bits and the rank come from the nibble
    // table (top 8); without, every bit is counted (top 128).
    void Start(const Cells& runCells, const Run& run, Bytes32 halves, const NibbleTable* nibbles)
    {
        cells = &runCells;
        largest = kLargestHalf;
        while (largest > 0 && LanesOf(reinterpret_cast<Bytes32>(halves >= static_cast<std::uint8_t>(largest))) == 0)
            --largest;
        for (int k = 0; k <= largest; ++k)
            inside[k] = halves >= static_cast<std::uint8_t>(k);
        if (nibbles) {
            const NibbleTable::RunNibbles nibble = nibbles->MedianNibbles(run.row, run.first, run.lanes, halves);
            base = nibble.base;
            rank = nibble.rank;
            none = nibble.none;
            return;
        }
        const LaneCounts nonzero = CountBelow(runCells, inside, largest, UpToLimit(Bytes32{} + 255));
        rank = Halved(nonzero);
        none = reinterpret_cast<Bytes32>(IsZero(nonzero));
    }
    void Round(int bit)
    {
        const Bytes32 candidate = base + t + static_cast<std::uint8_t>(bit);
        const Signed32 fits = NotAbove(CountBelow(*cells, inside, largest, UpToLimit(candidate)), rank);
        t += reinterpret_cast<Bytes32>(fits) & static_cast<std::uint8_t>(bit);
    }
    Bytes32 Medians() const { return (base + 1 + t) & ~none; }
};

// The most runs whose medians are found together.
inline constexpr int kMostLaneRuns = 2;

// The medians of `count` runs (one or two), their rounds taken in turns, so
// that one run counts while the other's round comes to its end.
template <class Cells>
inline void LaneMediansOf(const Cells* cells, const Run* runs, const Bytes32* halves, int count,
                          const NibbleTable* nibbles, std::uint8_t* const* out)
{
    assert(count >= 1 && count <= kMostLaneRuns);
    LaneSearch<Cells> search[kMostLaneRuns];
    for (int k = 0; k < count; ++k)
        search[k].Start(cells[k], runs[k], halves[k], nibbles);
    for (int bit = nibbles ? 8 : 128; bit >= 1; bit >>= 1)
        for (int k = 0; k < count; ++k)
            search[k].Round(bit);
    for (int k = 0; k < count; ++k)
        StoreBytes(out[k], search[k].Medians());
}

// Writes the medians of the lanes of runs[k] to out[k][0 .. kLanes - 1]
// for each of the `count` runs, one or two (lanes a run does not ask for
// get a value that means nothing); the strip's cells must be ranked
// (Strip::RankCells). For squares, `nibbles` (built for the strip) gives the
// top four bits of each median, which halves the counting rounds; without
// it every bit is counted.
inline void LaneMedians(const Strip& strip, int maskType, const Run* runs, int count, const NibbleTable* nibbles,
                        std::uint8_t* const* out)
{
    assert(count >= 1 && count <= kMostLaneRuns);
    static_assert(kMostLaneRuns == 2, "a cell walker for each run");
    Bytes32 halves[kMostLaneRuns];
    for (int k = 0; k < count; ++k)
        halves[k] = LoadBytes(strip.half[runs[k].row] + runs[k].first) & LaneMask(runs[k].lanes);
    if (maskType == kMaskCross) {
        CrossRings cells[kMostLaneRuns] = {{{strip, runs[0].row, runs[0].first}},
                                           {{strip, runs[count - 1].row, runs[count - 1].first}}};
        LaneMediansOf(cells, runs, halves, count, nullptr, out);
    } else {
        SquareRings cells[kMostLaneRuns] = {{{strip, runs[0].row, runs[0].first}},
                                            {{strip, runs[count - 1].row, runs[count - 1].first}}};
        LaneMediansOf(cells, runs, halves, count, nibbles, out);
    }
}
inline void LaneMedians(const Strip& strip, int maskType, const Run& run, const NibbleTable* nibbles, std::uint8_t* out)
{
    LaneMedians(strip, maskType, &run, 1, nibbles, &out);
}

ORBELT_KERNEL_END
