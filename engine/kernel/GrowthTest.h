// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The growth test of a strip of a band: the final window half-size of each
// of its pixels, as the plain routine's growth loop leaves it.
//
// A window passes when every cell v in it (other than the centre, inside the
// grid) satisfies 100 * |c' - v| < Porog * c', which is
// low(c) <= v <= high(c) for the pass range of the centre. So a window
// passes exactly when its minimum and maximum lie in the range; the minima
// and maxima of every size come from repeated 3-wide minimum and maximum
// filters over the tile and a margin of kTileMargin cells. Every step is
// done on whole rows of bytes, which the compiler turns into vector code.
// Centres outside their own pass range (a 0 with Porog up to 100) cannot
// let the centre take part in the minimum and maximum; they are measured
// cell by cell.
// Internal to the fast kernel.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/FilterSettings.h"
#include "engine/kernel/Isa.h"
#include "engine/kernel/Job.h"
#include "engine/kernel/Strip.h"

ORBELT_KERNEL_BEGIN

// Above this threshold the pass range no longer fits 16-bit arithmetic; it
// is looked up in a table instead (no user interface produces such values).
inline constexpr int kLargestArithmeticPorog = 100;
static_assert(kLargestArithmeticPorog * 255 < 65536);

struct GrowthScratch {
    // Per tile pixel: its centre's pass range, whether it still grows, how
    // many measurements it has passed.
    alignas(64) std::uint8_t low[kBandRows * kStripColumns];
    alignas(64) std::uint8_t high[kBandRows * kStripColumns];
    alignas(64) std::uint8_t alive[kBandRows * kStripColumns];
    alignas(64) std::uint8_t passes[kBandRows * kStripColumns];
    // Filter images of the tile and its margin, kTileStride bytes a row.
    alignas(64) std::uint8_t images[9][kTileRows * kTileStride];
    // The pass range of every centre value for thresholds beyond the arithmetic.
    std::array<std::uint8_t, 256> tableLow{}, tableHigh{};
    int tablePorog = -1;
};

template <class Op>
inline void Combine(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
                    int count, Op op)
{
    for (int i = 0; i < count; ++i)
        out[i] = op(a[i], b[i]);
}

struct MinOf {
    std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a < b ? a : b; }
};
struct MaxOf {
    std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a > b ? a : b; }
};

// The filters work on whole vectors: a row's width rounded up to kLanes.
constexpr int RoundedWidth(int width)
{
    return (width + kLanes - 1) / kLanes * kLanes;
}
static_assert(RoundedWidth(kStripColumns + 2 * kTileMargin) + 1 <= kTileStride,
              "the filters' whole vectors stay inside a tile row");

// For rows [firstRow, endRow): the minimum and maximum of each cell and its
// left and right neighbours (those inside the width).
inline void MinMaxAcross3(const std::uint8_t* __restrict inLow, const std::uint8_t* __restrict inHigh,
                          std::uint8_t* __restrict outLow, std::uint8_t* __restrict outHigh, int firstRow, int endRow,
                          int width)
{
    const MinOf low;
    const MaxOf high;
    for (int r = firstRow; r < endRow; ++r) {
        const std::uint8_t* a = inLow + r * kTileStride;
        const std::uint8_t* b = inHigh + r * kTileStride;
        std::uint8_t* lo = outLow + r * kTileStride;
        std::uint8_t* hi = outHigh + r * kTileStride;
        // Whole vectors to the right of the width (the stride leaves room);
        // the edge columns are then set from their neighbours inside.
        for (int q = 1; q < RoundedWidth(width); ++q)
            lo[q] = low(low(a[q - 1], a[q]), a[q + 1]);
        for (int q = 1; q < RoundedWidth(width); ++q)
            hi[q] = high(high(b[q - 1], b[q]), b[q + 1]);
        if (width == 1) {
            lo[0] = a[0], hi[0] = b[0];
            continue;
        }
        lo[0] = low(a[0], a[1]), hi[0] = high(b[0], b[1]);
        lo[width - 1] = low(a[width - 2], a[width - 1]);
        hi[width - 1] = high(b[width - 2], b[width - 1]);
    }
}

// For rows [firstRow, endRow): the minimum and maximum of each cell and the
// cells above and below it (those of rows 0 .. rows - 1).
inline void MinMaxDown3(const std::uint8_t* __restrict inLow, const std::uint8_t* __restrict inHigh,
                        std::uint8_t* __restrict outLow, std::uint8_t* __restrict outHigh, int firstRow, int endRow,
                        int rows, int width)
{
    const MinOf low;
    const MaxOf high;
    for (int r = firstRow; r < endRow; ++r) {
        const int above = (r > 0 ? r - 1 : r) * kTileStride, here = r * kTileStride;
        const int below = (r + 1 < rows ? r + 1 : r) * kTileStride;
        for (int q = 0; q < RoundedWidth(width); ++q)
            outLow[here + q] = low(low(inLow[above + q], inLow[here + q]), inLow[below + q]);
        for (int q = 0; q < RoundedWidth(width); ++q)
            outHigh[here + q] = high(high(inHigh[above + q], inHigh[here + q]), inHigh[below + q]);
    }
}

// True when every cell of the window of half-size `outer` that is inside the
// grid, lies farther than `inner` from the centre, and is not the centre,
// holds a value in [low, high].
inline bool CellsWithin(const Job& job, int row, int column, int inner, int outer, int low, int high)
{
    auto ok = [&](int r, int q) {
        if (r < 0 || r >= job.height || q < 0 || q >= job.width)
            return true;
        const int v = job.source[r][q];
        return v >= low && v <= high;
    };
    if (job.maskType == kMaskCross) {
        for (int k = std::max(inner + 1, 1); k <= outer; ++k)
            if (!ok(row, column - k) || !ok(row, column + k) || !ok(row - k, column) || !ok(row + k, column))
                return false;
        return true;
    }
    for (int dr = -outer; dr <= outer; ++dr)
        for (int dq = -outer; dq <= outer; ++dq)
            if (std::max(std::abs(dr), std::abs(dq)) > inner && !ok(row + dr, column + dq))
                return false;
    return true;
}

// The final half-size after `passes` passed measurements, starting at `initial`.
inline std::uint8_t FinalHalf(std::uint8_t initial, std::uint8_t passes)
{
    const std::uint8_t back = static_cast<std::uint8_t>(initial + passes - 1);  // the last size that passed
    const std::uint8_t grown = initial + passes > kLastMeasuredHalf ? std::uint8_t{kLargestHalf} : back;
    return passes == 0 ? initial : grown;
}

// The tile rows [first, end) that still have a growing pixel: later levels
// need only the rows within reach of them.
struct GrowingRows {
    int first;
    int end;
    bool Any() const { return first < end; }
};

// Sets each pixel's pass range and whether its centre lies in it (the pixel
// starts growing); tells which rows grow and whether any centre lies
// outside its own range.
inline GrowingRows PassRanges(const Job& job, GrowthScratch& g, const Strip& strip, bool& anyOutside)
{
    const int tileRows = strip.rows, tileColumns = strip.columns;
    const bool arithmetic = job.porog <= kLargestArithmeticPorog;
    if (!arithmetic && g.tablePorog != job.porog) {
        for (int c = 0; c < 256; ++c) {
            const long long centre = c == 0 ? 1 : c;
            const long long reach = (static_cast<long long>(job.porog) * centre - 1) / 100;
            g.tableLow[c] = static_cast<std::uint8_t>(std::max(0LL, centre - reach));
            g.tableHigh[c] = static_cast<std::uint8_t>(std::min(255LL, centre + reach));
        }
        g.tablePorog = job.porog;
    }
    GrowingRows growing{tileRows, 0};
    anyOutside = false;
    const std::uint16_t porog = static_cast<std::uint16_t>(std::min(job.porog, kLargestArithmeticPorog));
    for (int i = 0; i < tileRows; ++i) {
        const std::uint8_t* src = job.source[strip.firstRow + i] + strip.firstColumn;
        std::uint8_t* low = g.low + i * tileColumns;
        std::uint8_t* high = g.high + i * tileColumns;
        std::uint8_t* alive = g.alive + i * tileColumns;
        if (arithmetic) {
            for (int j = 0; j < tileColumns; ++j) {
                const std::uint16_t centre = static_cast<std::uint16_t>(src[j] | (src[j] == 0));
                const std::uint16_t reach = static_cast<std::uint16_t>(porog * centre - 1) / 100;
                low[j] = static_cast<std::uint8_t>(centre > reach ? centre - reach : 0);
                const std::uint16_t top = centre + reach;
                high[j] = static_cast<std::uint8_t>(top < 255 ? top : 255);
            }
        } else {
            for (int j = 0; j < tileColumns; ++j) {
                low[j] = g.tableLow[src[j]];
                high[j] = g.tableHigh[src[j]];
            }
        }
        std::uint8_t any = 0, outside = 0;
        for (int j = 0; j < tileColumns; ++j) {
            const std::uint8_t in = (low[j] <= src[j]) & (src[j] <= high[j]);
            alive[j] = in;
            any |= in;
            outside |= in ^ 1;
        }
        std::fill_n(g.passes + i * tileColumns, tileColumns, std::uint8_t{0});
        if (any != 0) {
            growing.first = std::min(growing.first, i);
            growing.end = i + 1;
        }
        anyOutside |= outside != 0;
    }
    return growing;
}

// One measurement for the growing pixels of tile row i: a pass when the
// window's extremes lie in the pixel's range. True when any passed.
inline bool TestRow(GrowthScratch& g, int i, int columns, const std::uint8_t* mn, const std::uint8_t* mx)
{
    std::uint8_t* alive = g.alive + i * columns;
    std::uint8_t* passes = g.passes + i * columns;
    const std::uint8_t* low = g.low + i * columns;
    const std::uint8_t* high = g.high + i * columns;
    std::uint8_t growing = 0;
    for (int j = 0; j < columns; ++j) {
        const std::uint8_t pass = alive[j] & (mn[j] >= low[j]) & (mx[j] <= high[j]);
        passes[j] = static_cast<std::uint8_t>(passes[j] + pass);
        alive[j] = pass;
        growing |= pass;
    }
    return growing != 0;
}

// The centres outside their own pass range, which may not take part in the
// extremes: measured cell by cell.
inline void MeasureOutsideCentres(const Job& job, const GrowthScratch& g, Strip& strip)
{
    const std::uint8_t initial = static_cast<std::uint8_t>(job.initialHalf);
    for (int i = 0; i < strip.rows; ++i) {
        const int row = strip.firstRow + i;
        const std::uint8_t* src = job.source[row] + strip.firstColumn;
        const std::uint8_t* low = g.low + i * strip.columns;
        const std::uint8_t* high = g.high + i * strip.columns;
        for (int j = 0; j < strip.columns; ++j) {
            if (low[j] <= src[j] && src[j] <= high[j])
                continue;
            int measured = 0;
            for (int level = job.initialHalf; level <= kLastMeasuredHalf; ++level) {
                const int inner = level == job.initialHalf ? 0 : level - 1;
                if (!CellsWithin(job, row, strip.firstColumn + j, inner, level, low[j], high[j]))
                    break;
                ++measured;
            }
            strip.half[i][j] = FinalHalf(initial, static_cast<std::uint8_t>(measured));
        }
    }
}

// Fills strip.half for the strip's pixels; the strip's rows and columns
// must be set. Needs job.porog >= 1 and job.initialHalf <= kLastMeasuredHalf.
inline void GrowthTest(const Job& job, GrowthScratch& g, Strip& strip)
{
    assert(job.porog >= 1 && job.initialHalf <= kLastMeasuredHalf);
    const int r0 = strip.firstRow, r1 = r0 + strip.rows;
    const int c0 = strip.firstColumn, c1 = c0 + strip.columns;
    assert(strip.rows <= kBandRows && strip.columns <= kStripColumns);
    bool anyOutside = false;
    GrowingRows growing = PassRanges(job, g, strip, anyOutside);

    // The tile with a margin wide enough for the largest measured window.
    // Clamping at the margin's edge spoils at most one more cell per level,
    // which never reaches the tile.
    const int R0 = std::max(0, r0 - kTileMargin), R1 = std::min(job.height, r1 + kTileMargin);
    const int C0 = std::max(0, c0 - kTileMargin), C1 = std::min(job.width, c1 + kTileMargin);
    const int rows = R1 - R0, width = C1 - C0, cells = rows * kTileStride;
    assert(rows <= kTileRows && width <= kTileStride);
    // Square: images 0/1 minimum, 2/3 maximum (ping-pong), 4 and 5 the
    // minimum and maximum across the row on the way. Cross: 0/1 and 2/3 the
    // minimum and maximum along the row, 4/5 and 6/7 down the column, 8 the
    // arms' minimum and 4/5's free half their maximum. At level L a row is
    // needed only within kLastMeasuredHalf - L rows of the growing rows, and
    // the arms along the row only on the tile's rows.
    int current = 0;
    const bool cross = job.maskType == kMaskCross;
    const int tileTop = r0 - R0, tileEnd = r1 - R0;
    if (growing.Any()) {
        for (int r = 0; r < rows; ++r)
            std::memcpy(g.images[0] + r * kTileStride, job.source[R0 + r] + C0, width);
        for (int image = 2; image < (cross ? 8 : 4); image += 2)
            std::memcpy(g.images[image], g.images[0], cells);
    }

    for (int level = 0; level <= kLastMeasuredHalf && growing.Any(); ++level) {
        const int reach = kLastMeasuredHalf - level;
        const int firstRow = std::max(0, tileTop + growing.first - reach);
        const int endRow = std::min(rows, tileTop + growing.end + reach);
        const int next = 1 - current;
        if (level > 0 && cross) {
            MinMaxAcross3(g.images[0 + current], g.images[2 + current], g.images[0 + next], g.images[2 + next], tileTop,
                          tileEnd, width);
            MinMaxDown3(g.images[4 + current], g.images[6 + current], g.images[4 + next], g.images[6 + next], firstRow,
                        endRow, rows, width);
        } else if (level > 0) {
            // The rows across are those the step down reads.
            MinMaxAcross3(g.images[0 + current], g.images[2 + current], g.images[4], g.images[5],
                          std::max(0, firstRow - 1), std::min(rows, endRow + 1), width);
            MinMaxDown3(g.images[4], g.images[5], g.images[0 + next], g.images[2 + next], firstRow, endRow, rows,
                        width);
        }
        if (level > 0)
            current = next;
        if (level < job.initialHalf)
            continue;
        const std::uint8_t* lowest = g.images[0 + current];
        const std::uint8_t* highest = g.images[2 + current];
        if (cross) {
            // The cross's extremes are those of its two arms.
            const int from = tileTop * kTileStride, count = (tileEnd - tileTop) * kTileStride;
            Combine(g.images[0 + current] + from, g.images[4 + current] + from, g.images[8] + from, count, MinOf{});
            Combine(g.images[2 + current] + from, g.images[6 + current] + from, g.images[4 + 1 - current] + from, count,
                    MaxOf{});
            lowest = g.images[8];
            highest = g.images[4 + 1 - current];
        }
        GrowingRows still{strip.rows, 0};
        for (int i = growing.first; i < growing.end; ++i) {
            const int at = (r0 + i - R0) * kTileStride + (c0 - C0);
            if (TestRow(g, i, strip.columns, lowest + at, highest + at)) {
                still.first = std::min(still.first, i);
                still.end = i + 1;
            }
        }
        growing = still;
    }

    // The final size from the count of passes; then the centres left out above.
    const std::uint8_t initial = static_cast<std::uint8_t>(job.initialHalf);
    for (int i = 0; i < strip.rows; ++i) {
        std::uint8_t* half = strip.half[i];
        const std::uint8_t* passes = g.passes + i * strip.columns;
        for (int j = 0; j < strip.columns; ++j)
            half[j] = FinalHalf(initial, passes[j]);
    }
    if (anyOutside)
        MeasureOutsideCentres(job, g, strip);
}

ORBELT_KERNEL_END
