// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Medians of a run of pixels whose windows may all differ in size, one
// pixel per vector lane: each lane finds its median bit by bit as one more
// than the largest m with no more than half its non-zero values in 1 .. m,
// counting over the cells of the run's largest window, each lane only those
// within its own window (the rest it is handed as values no count takes
// in). The cost depends on the largest window in the run, not on the mix.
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

// The cells are counted kCountStreams at a time into as many byte counts,
// so that the additions do not wait for one another; the list of cells is
// padded to a multiple of that with cells no count takes in. Counts of more
// cells than a byte holds are carried into 16 bits every kByteCountCells
// cells.
inline constexpr int kCountStreams = 4;
inline constexpr int kByteCountCells = 252;
static_assert(kByteCountCells <= 255 && kByteCountCells % kCountStreams == 0);
inline constexpr int kMostLaneCells = ((2 * kLargestHalf + 1) * (2 * kLargestHalf + 1) + kCountStreams - 1) /
                                      kCountStreams * kCountStreams;

// How many of each lane's cells hold a value in 1 .. m (m per lane).
template <bool kWide>
inline LaneCounts CountUpTo(const Signed32* v, int cells, Bytes32 m)
{
    assert(cells % kCountStreams == 0 && (kWide || cells <= kByteCountCells));
    const Signed32 limit = UpToLimit(m);
    LaneCounts total;
    for (int start = 0; start < cells; start += kByteCountCells) {
        const int end = kWide && cells - start > kByteCountCells ? start + kByteCountCells : cells;
        // Counted in unsigned bytes, whose wrapping is defined: a true
        // comparison is all ones, so subtracting it adds 1.
        Bytes32 a{}, b{}, c{}, d{};
        static_assert(kCountStreams == 4);
        for (int i = start; i < end; i += kCountStreams) {
            a -= reinterpret_cast<Bytes32>(v[i] < limit);
            b -= reinterpret_cast<Bytes32>(v[i + 1] < limit);
            c -= reinterpret_cast<Bytes32>(v[i + 2] < limit);
            d -= reinterpret_cast<Bytes32>(v[i + 3] < limit);
        }
        total = total + Widened((a + b) + (c + d));
        if constexpr (!kWide)
            break;
    }
    return total;
}

template <bool kWide>
inline Bytes32 LaneMediansOf(const Signed32* v, int cells)
{
    const LaneCounts nonzero = CountUpTo<kWide>(v, cells, Bytes32{} + 255);
    const LaneCounts rank = Halved(nonzero);
    Bytes32 below{};
    for (int bit = 128; bit >= 1; bit >>= 1) {
        const Bytes32 candidate = below + static_cast<std::uint8_t>(bit);
        const Signed32 fits = NotAbove(CountUpTo<kWide>(v, cells, candidate), rank);
        below += reinterpret_cast<Bytes32>(fits) & static_cast<std::uint8_t>(bit);
    }
    return (below + 1) & ~reinterpret_cast<Bytes32>(IsZero(nonzero));
}

// The lane's cell at ring `ring` of its window: its value, or one no count
// takes in when the ring lies outside the lane's own window.
inline Signed32 LaneCell(const std::uint8_t* cells, Bytes32 halves, int ring)
{
    const Signed32 inside = halves >= static_cast<std::uint8_t>(ring);
    const Signed32 value = RankValue(LoadBytes(cells));
    return (value & inside) | ((Signed32{} + kNeverCounted) & ~inside);
}

// The same for lanes whose medians' top four bits are known: each lane's
// median is base + 1 + t, t in 0 .. 15 found in four rounds, where
// base = 16 g - 1 for its group g; `rank` is each lane's rank.
template <bool kWide>
inline Bytes32 LaneMediansWithin(const Signed32* v, int cells, Bytes32 base, LaneCounts rank)
{
    Bytes32 t{};
    for (int bit = 8; bit >= 1; bit >>= 1) {
        const Bytes32 candidate = base + t + static_cast<std::uint8_t>(bit);
        const Signed32 fits = NotAbove(CountUpTo<kWide>(v, cells, candidate), rank);
        t += reinterpret_cast<Bytes32>(fits) & static_cast<std::uint8_t>(bit);
    }
    return base + 1 + t;
}

// Writes the medians of the run's lanes to out[0 .. kLanes - 1] (lanes the
// run does not ask for get a value that means nothing). For squares,
// `nibbles` (built for the strip) gives the top four bits of each median,
// which halves the counting rounds; without it every bit is counted.
inline void LaneMedians(const Strip& strip, int maskType, const Run& run, const NibbleTable* nibbles, std::uint8_t* out)
{
    const Bytes32 halves = LoadBytes(strip.half[run.row] + run.first) & LaneMask(run.lanes);
    int largest = 0;
    for (int i = 0; i < kLanes; ++i)
        largest = halves[i] > largest ? halves[i] : largest;
    assert(largest <= kLargestHalf);

    Signed32 v[kMostLaneCells];
    int cells = 0;
    if (maskType == kMaskCross) {
        const std::uint8_t* centre = strip.Row(run.row) + run.first;
        v[cells++] = LaneCell(centre, halves, 0);
        for (int k = 1; k <= largest; ++k) {
            v[cells++] = LaneCell(centre - k, halves, k);
            v[cells++] = LaneCell(centre + k, halves, k);
            v[cells++] = LaneCell(strip.Row(run.row - k) + run.first, halves, k);
            v[cells++] = LaneCell(strip.Row(run.row + k) + run.first, halves, k);
        }
    } else {
        for (int dr = -largest; dr <= largest; ++dr) {
            const std::uint8_t* line = strip.Row(run.row + dr) + run.first;
            const int rowRing = dr < 0 ? -dr : dr;
            for (int dq = -largest; dq <= largest; ++dq) {
                const int columnRing = dq < 0 ? -dq : dq;
                v[cells++] = LaneCell(line + dq, halves, rowRing > columnRing ? rowRing : columnRing);
            }
        }
    }
    while (cells % kCountStreams != 0)
        v[cells++] = Signed32{} + kNeverCounted;
    assert(cells <= kMostLaneCells);
    if (nibbles && maskType != kMaskCross) {
        alignas(kLanes) std::uint8_t base[kLanes] = {};
        alignas(kLanes) std::uint8_t none[kLanes];
        alignas(2 * kLanes) std::int16_t rank[kLanes] = {};
        std::memset(none, 0xFF, sizeof none);
        for (std::uint32_t lanes = run.lanes; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            const NibbleTable::Nibble nibble = nibbles->MedianNibble(run.row, run.first + lane, halves[lane]);
            base[lane] = static_cast<std::uint8_t>(16 * nibble.group - 1);
            rank[lane] = static_cast<std::int16_t>(nibble.rank);
            none[lane] = nibble.none ? 0xFF : 0;
        }
        LaneCounts ranks;
        std::memcpy(&ranks.low, rank, sizeof ranks.low);
        std::memcpy(&ranks.high, rank + kLanes / 2, sizeof ranks.high);
        const Bytes32 medians = cells > kByteCountCells ? LaneMediansWithin<true>(v, cells, LoadBytes(base), ranks)
                                                        : LaneMediansWithin<false>(v, cells, LoadBytes(base), ranks);
        StoreBytes(out, medians & ~LoadBytes(none));
        return;
    }
    const Bytes32 medians = cells > kByteCountCells ? LaneMediansOf<true>(v, cells) : LaneMediansOf<false>(v, cells);
    StoreBytes(out, medians);
}

ORBELT_KERNEL_END
