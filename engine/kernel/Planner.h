// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The planner: the one place that decides which median method serves each
// pixel. Per strip of a band it picks the window size, if any, that column
// histograms serve; per run of kLanes pixels it splits the run's pixels
// between the methods by what each would cost, counted in vector operations.
// Internal to the fast kernel.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/FilterSettings.h"
#include "engine/kernel/Isa.h"
#include "engine/kernel/Job.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

// Column histograms of one size cost a fixed amount per pixel of the strip
// whatever its pixels' sizes are; they serve a size when at least one in
// kColumnHistogramShare of the strip's pixels has it, the largest size when
// one in kLargestColumnHistogramShare has it (the lanes and the searches
// pay most for the largest window). Measured on photographs: serving every
// size that one in eight pixels has cost textured ones up to a fifth of
// their speed.
inline constexpr int kColumnHistogramShare = 2;
inline constexpr int kLargestColumnHistogramShare = 4;

// Estimated vector operations of the lane method for a run of squares
// whose largest window has half-size h: every cell of that window compared
// and counted in each of the rounds left once the nibble table has given
// the group of values that holds the median (counted as the four that
// groups of 16 values take; narrower groups take fewer, for the lanes and
// the searches alike), which costs a few operations per lane.
inline constexpr int kLaneRounds = 4;
inline constexpr int kLaneCountCost = 2;
inline constexpr int kNibbleCost = 12;
constexpr int LaneCost(int h)
{
    const int cells = (2 * h + 1) * (2 * h + 1);
    return cells * kLaneRounds * kLaneCountCost + kLanes * kNibbleCost;
}

// Estimated vector operations of searching one window of half-size h on its
// own: loading its rows (as SearchedWindow does), then the nibble look-up
// and four halving rounds over its vectors, each with a fixed cost of
// adding up the lanes. (The round cost is measured against the lanes: 40
// was up to 4 % faster than 30 on textured photographs and no slower on the
// others; 60 slowed the noisy ones.)
inline constexpr int kSearchRounds = 4;
inline constexpr int kSearchRoundCost = 40;
constexpr int SearchCost(int h)
{
    const int side = 2 * h + 1;
    const int vectors = side <= kLanes / 2 ? (side + 1) / 2 : side;
    return 2 * vectors + kNibbleCost + kSearchRounds * (2 * vectors + kSearchRoundCost);
}

// Which lanes of a run each method serves; every lane the run covers is in
// exactly one of them.
struct RunPlan {
    std::uint32_t centre = 0;           // half-size 0: the centre alone
    std::uint32_t network = 0;          // NetworkMedians
    std::uint32_t columnHistogram = 0;  // ColumnHistogramMedian
    std::uint32_t lanes = 0;            // LaneMedians
    std::uint32_t searched = 0;         // SearchMedians
};

// The half-size the column histograms serve in this strip, or 0 for none.
inline int PlanColumnHistogram(const Strip& strip, int maskType, Method forced)
{
    if (maskType != kMaskSquare)
        return 0;
    // Counted kLanes pixels at a time into byte counts per lane, added up
    // every kCountedRows rows, before a byte could overflow.
    constexpr int kCountedRows = 255 / (kStripColumns / kLanes);
    static_assert(kCountedRows >= 1);
    int counts[kLargestHalf + 1] = {};
    for (int top = 0; top < strip.rows; top += kCountedRows) {
        Bytes32 perLane[kLargestHalf + 1] = {};
        for (int row = top; row < std::min(strip.rows, top + kCountedRows); ++row)
            for (int q = 0; q < strip.columns; q += kLanes) {
                // Pixels past the strip's columns become 255, no size.
                const Bytes32 halves = LoadBytes(strip.half[row] + q) | ~FirstLanes(strip.columns - q);
                for (int h = 0; h <= kLargestHalf; ++h)
                    perLane[h] -= reinterpret_cast<Bytes32>(halves == static_cast<std::uint8_t>(h));  // true is -1
            }
        for (int h = 0; h <= kLargestHalf; ++h)
            for (int lane = 0; lane < kLanes; ++lane)
                counts[h] += perLane[h][lane];
    }
    // The commonest size from 2 (from 1 when forced: the 3 x 3 network is
    // cheaper still in a plan of its own).
    const int from = forced == Method::ColumnHistogram ? 1 : 2;
    int best = 0;
    for (int h = from; h <= kLargestHalf; ++h)
        if (counts[h] > 0 && (best == 0 || counts[h] > counts[best]))
            best = h;
    if (best == 0 || forced == Method::ColumnHistogram)
        return best;
    if (forced != Method::Planned)
        return 0;
    const int share = best == kLargestHalf ? kLargestColumnHistogramShare : kColumnHistogramShare;
    return counts[best] * share >= strip.rows * strip.columns ? best : 0;
}

// Splits the `count` pixels of band row `row` from column `first` between the methods.
inline RunPlan PlanRun(const Strip& strip, int maskType, int row, int first, int count, int columnHalf, Method forced)
{
    assert(count >= 1 && count <= kLanes);
    const Bytes32 halves = LoadBytes(strip.half[row] + first);
    const std::uint32_t covered = FirstLaneBits(count);
    std::uint32_t bySize[kLargestHalf + 1];
    for (int h = 0; h <= kLargestHalf; ++h)
        bySize[h] = LanesOf(reinterpret_cast<Bytes32>(halves == static_cast<std::uint8_t>(h))) & covered;
    RunPlan plan;
    plan.centre = bySize[0];
    std::uint32_t rest = 0;
    for (int h = 1; h <= kLargestHalf; ++h)
        rest |= bySize[h];
    if (maskType == kMaskCross || forced == Method::Lanes) {
        plan.lanes = rest;  // a cross has at most 41 cells: lanes always pay
        return plan;
    }
    if (forced == Method::Search) {
        plan.searched = rest;
        return plan;
    }
    if (columnHalf > 0) {
        plan.columnHistogram = bySize[columnHalf];
        rest &= ~bySize[columnHalf];
        bySize[columnHalf] = 0;
    }
    plan.network = bySize[1];
    rest &= ~bySize[1];
    bySize[1] = 0;
    if (rest == 0)
        return plan;
    // The lanes take the sizes up to some h, searching the larger ones on
    // their own; the cheapest split wins.
    int searchCostAbove[kLargestHalf + 2] = {};
    for (int h = kLargestHalf; h >= 1; --h)
        searchCostAbove[h] = searchCostAbove[h + 1] + std::popcount(bySize[h]) * SearchCost(h);
    int bestSplit = 0;  // no lanes: search everything
    int bestCost = searchCostAbove[1];
    for (int h = 2; h <= kLargestHalf; ++h) {
        if (bySize[h] == 0)
            continue;
        const int cost = LaneCost(h) + searchCostAbove[h + 1];
        if (cost < bestCost) {
            bestCost = cost;
            bestSplit = h;
        }
    }
    for (int h = 2; h <= kLargestHalf; ++h)
        (h <= bestSplit ? plan.lanes : plan.searched) |= bySize[h];
    return plan;
}

ORBELT_KERNEL_END
