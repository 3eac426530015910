// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One call of the kernel for one instruction set: the growth test, the
// planner and the median methods over the strips of the bands of an area.
// Included by the translation units of Dispatch.h only.
// Internal to the fast kernel.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/FastKernel.h"
#include "engine/kernel/ColumnHistogramMedian.h"
#include "engine/kernel/GrowthTest.h"
#include "engine/kernel/Isa.h"
#include "engine/kernel/Job.h"
#include "engine/kernel/LaneMedian.h"
#include "engine/kernel/NetworkMedian.h"
#include "engine/kernel/Planner.h"
#include "engine/kernel/SearchMedian.h"
#include "engine/kernel/Strip.h"

ORBELT_KERNEL_BEGIN

// The working memory of one thread: a fixed size, whatever the picture's.
struct Scratch {
    Strip strip;
    GrowthScratch growth;
    ColumnHistogramMedian histogram;
    NibbleTable nibbles;
    bool nibblesBuilt = false;  // for the current strip
};

// Copies the strip's rows and their border into strip.padded (0 outside the grid).
inline void LoadStrip(const Job& job, Strip& strip)
{
    const int firstColumn = std::max(0, strip.firstColumn - kPad);
    const int endColumn = std::min(job.width, strip.firstColumn + strip.columns + kPad);
    for (int row = -kPad; row < strip.rows + kPad; ++row) {
        std::uint8_t* line = strip.padded + (row + kPad) * kPaddedStride;
        std::memset(line, 0, kPaddedStride);
        const int gridRow = strip.firstRow + row;
        if (gridRow < 0 || gridRow >= job.height)
            continue;
        std::memcpy(line + kPad + (firstColumn - strip.firstColumn), job.source[gridRow] + firstColumn,
                    static_cast<std::size_t>(endColumn - firstColumn));
    }
    strip.RankCells();
}

// The medians of band row `row` of the strip into `out` (strip.columns bytes).
inline void MedianRow(const Job& job, Scratch& s, int row, int columnHalf, std::uint8_t* out)
{
    Strip& strip = s.strip;
    if (columnHalf > 0) {
        if (row == 0)
            s.histogram.StartBand(strip, columnHalf);
        else
            s.histogram.NextRow();
        s.histogram.StartRow();
    }
    const std::uint8_t* centre = strip.Row(row);
    for (int first = 0; first < strip.columns; first += kLanes) {
        const int count = std::min(kLanes, strip.columns - first);
        const RunPlan plan = PlanRun(strip, job.maskType, row, first, count, columnHalf, job.forced);
        assert((plan.centre | plan.network | plan.columnHistogram | plan.lanes | plan.searched) ==
               FirstLaneBits(count));
        // Each method writes its lanes' medians; the run's values are put
        // together lane by lane from them.
        Bytes32 values = LoadBytes(centre + first);  // half-size 0: the centre alone
        alignas(kLanes) std::uint8_t methodValues[kLanes];
        if (plan.network) {
            NetworkMedians(strip, Run{row, first, plan.network}, methodValues);
            values = Select(LaneMask(plan.network), LoadBytes(methodValues), values);
        }
        if ((plan.lanes || plan.searched) && job.maskType == kMaskSquare && !s.nibblesBuilt) {
            s.nibbles.Build(strip, NibbleGroups::For(strip, columnHalf));
            s.nibblesBuilt = true;
        }
        if (plan.lanes) {
            LaneMedians(strip, job.maskType, Run{row, first, plan.lanes}, &s.nibbles, methodValues);
            values = Select(LaneMask(plan.lanes), LoadBytes(methodValues), values);
        }
        alignas(kLanes) std::uint8_t run[kLanes];
        StoreBytes(run, values);
        if (plan.searched)
            SearchMedians(strip, Run{row, first, plan.searched}, &s.nibbles, run);
        if (plan.columnHistogram)
            s.histogram.Medians(first, plan.columnHistogram, run);
        // A whole run in one copy of a fixed size: sized by `count`, the
        // copy is a call into the C library.
        if (count == kLanes)
            std::memcpy(out + first, run, kLanes);
        else
            std::memcpy(out + first, run, static_cast<std::size_t>(count));
    }
}

// Asks for the cache lines of `bytes` bytes from `p` ahead of their use
// (kWrite: for writing).
template <int kWrite>
inline void PrefetchBytes(const std::uint8_t* p, int bytes)
{
    constexpr int kCacheLine = 64;
    for (int q = 0; q < bytes; q += kCacheLine)
        __builtin_prefetch(p + q, kWrite);
    __builtin_prefetch(p + bytes - 1, kWrite);
}

inline void FilterArea(const Job& job, Scratch& s, const Area& area, KernelProgress* progress)
{
    Strip& strip = s.strip;
    // Porog > s with s starting at 0: no growth at all for Porog <= 0; none
    // either when the window starts at the largest size.
    const bool grows = job.porog > 0 && job.initialHalf <= kLastMeasuredHalf;
    // Strip by strip, down the bands of each, so that column histograms of
    // one size go on from band to band.
    s.histogram.Forget();
    for (int stripColumn = area.firstColumn; stripColumn < area.endColumn; stripColumn += kStripColumns) {
        for (int bandRow = area.firstRow; bandRow < area.endRow; bandRow += kBandRows) {
            strip.firstRow = bandRow;
            strip.firstColumn = stripColumn;
            strip.rows = std::min(kBandRows, area.endRow - bandRow);
            strip.columns = std::min(kStripColumns, area.endColumn - stripColumn);
            LoadStrip(job, strip);
            if (grows) {
                GrowthTest(job, s.growth, strip);
            } else {
                for (int row = 0; row < strip.rows; ++row)
                    std::memset(strip.half[row], job.initialHalf, static_cast<std::size_t>(strip.columns));
            }
            const int columnHalf = PlanColumnHistogram(strip, job.maskType, job.forced);
            s.nibblesBuilt = false;
            for (int row = 0; row < strip.rows; ++row) {
                std::uint8_t* out = job.result[bandRow + row] + stripColumn;
                // While a row is worked, the same row of the band below's
                // new source rows (those its LoadStrip copies and this
                // band's did not) and, for stores through the caches, the
                // next result row are asked into the cache: taken from
                // memory only when they are needed, they cost 5-10 % of the
                // time on one thread.
                if (const int below = bandRow + kBandRows + kPad + row; below < job.height) {
                    const int from = std::max(0, stripColumn - kPad);
                    const int to = std::min(job.width, stripColumn + strip.columns + kPad);
                    PrefetchBytes<0>(job.source[below] + from, to - from);
                }
                const bool streamed = job.stores == ResultStores::Streamed;
                if (row + 1 < strip.rows && !streamed)
                    PrefetchBytes<1>(job.result[bandRow + row + 1] + stripColumn, strip.columns);
                const bool everyPixel = progress && progress->everyPixel;
                alignas(kLanes) std::uint8_t values[kStripColumns];
                MedianRow(job, s, row, columnHalf, streamed || everyPixel ? values : out);
                if (everyPixel) {
                    // Each byte is stored just before it is counted.
                    for (int q = 0; q < strip.columns; ++q) {
                        out[q] = values[q];
                        progress->PixelsDone(1);
                    }
                    continue;
                }
                if (streamed)
                    StreamBytes(out, values, strip.columns);
                if (progress)
                    progress->PixelsDone(strip.columns);
            }
            if (columnHalf > 0 && bandRow + kBandRows < area.endRow)
                s.histogram.LeaveBand();
        }
    }
    // Streamed results are in memory before the caller tells of them.
    if (job.stores == ResultStores::Streamed)
        StreamFence();
}

ORBELT_KERNEL_END
