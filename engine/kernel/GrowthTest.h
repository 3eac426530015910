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

// out = op over each cell and its left and right neighbours (those inside).
template <class Op>
inline void Across3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int rows, int width, Op op)
{
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* a = in + r * kTileStride;
        std::uint8_t* o = out + r * kTileStride;
        if (width == 1) {
            o[0] = a[0];
            continue;
        }
        o[0] = op(a[0], a[1]);
        for (int q = 1; q < width - 1; ++q)
            o[q] = op(op(a[q - 1], a[q]), a[q + 1]);
        o[width - 1] = op(a[width - 2], a[width - 1]);
    }
}

// out = op over each cell and the cells above and below it (those inside).
template <class Op>
inline void Down3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int rows, int width, Op op)
{
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* above = in + (r > 0 ? r - 1 : r) * kTileStride;
        const std::uint8_t* here = in + r * kTileStride;
        const std::uint8_t* below = in + (r + 1 < rows ? r + 1 : r) * kTileStride;
        std::uint8_t* o = out + r * kTileStride;
        for (int q = 0; q < width; ++q)
            o[q] = op(op(above[q], here[q]), below[q]);
    }
}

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

// Fills strip.half for the strip's pixels; the strip's rows and columns
// must be set. Needs job.porog >= 1 and job.initialHalf <= kLastMeasuredHalf.
inline void GrowthTest(const Job& job, GrowthScratch& g, Strip& strip)
{
    assert(job.porog >= 1 && job.initialHalf <= kLastMeasuredHalf);
    const int r0 = strip.firstRow, r1 = r0 + strip.rows;
    const int c0 = strip.firstColumn, c1 = c0 + strip.columns;
    const int tileRows = strip.rows, tileColumns = strip.columns;
    assert(tileRows <= kBandRows && tileColumns <= kStripColumns);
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

    // The pass range of every centre; whether the centre lies in its own.
    bool anyAlive = false, anyOutside = false;
    const std::uint16_t porog = static_cast<std::uint16_t>(std::min(job.porog, kLargestArithmeticPorog));
    for (int i = 0; i < tileRows; ++i) {
        const std::uint8_t* src = job.source[r0 + i] + c0;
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
        std::memset(g.passes + i * tileColumns, 0, tileColumns);
        anyAlive |= any != 0;
        anyOutside |= outside != 0;
    }

    // The tile with a margin wide enough for the largest measured window.
    // Clamping at the margin's edge spoils at most one more cell per level,
    // which never reaches the tile.
    const int R0 = std::max(0, r0 - kTileMargin), R1 = std::min(job.height, r1 + kTileMargin);
    const int C0 = std::max(0, c0 - kTileMargin), C1 = std::min(job.width, c1 + kTileMargin);
    const int rows = R1 - R0, width = C1 - C0, cells = rows * kTileStride;
    assert(rows <= kTileRows && width <= kTileStride);
    std::uint8_t* scratch = g.images[8];
    // Square: images 0/1 minimum, 2/3 maximum (ping-pong). Cross: 0/1 and
    // 2/3 the minimum and maximum along the row, 4/5 and 6/7 down the column.
    int current = 0;
    const bool cross = job.maskType == kMaskCross;
    if (anyAlive) {
        for (int r = 0; r < rows; ++r)
            std::memcpy(g.images[0] + r * kTileStride, job.source[R0 + r] + C0, width);
        for (int image = 2; image < (cross ? 8 : 4); image += 2)
            std::memcpy(g.images[image], g.images[0], cells);
    }

    for (int level = 0; level <= kLastMeasuredHalf && anyAlive; ++level) {
        if (level > 0) {
            const int next = 1 - current;
            if (cross) {
                Across3(g.images[0 + current], g.images[0 + next], rows, width, MinOf{});
                Across3(g.images[2 + current], g.images[2 + next], rows, width, MaxOf{});
                Down3(g.images[4 + current], g.images[4 + next], rows, width, MinOf{});
                Down3(g.images[6 + current], g.images[6 + next], rows, width, MaxOf{});
            } else {
                Across3(g.images[0 + current], scratch, rows, width, MinOf{});
                Down3(scratch, g.images[0 + next], rows, width, MinOf{});
                Across3(g.images[2 + current], scratch, rows, width, MaxOf{});
                Down3(scratch, g.images[2 + next], rows, width, MaxOf{});
            }
            current = next;
        }
        if (level < job.initialHalf)
            continue;
        const std::uint8_t* lowest;
        const std::uint8_t* highest;
        if (cross) {
            // The cross's extremes are those of its two arms; the scratch
            // image and the unused ping-pong halves hold them.
            Combine(g.images[0 + current], g.images[4 + current], scratch, cells, MinOf{});
            Combine(g.images[2 + current], g.images[6 + current], g.images[4 + 1 - current], cells, MaxOf{});
            lowest = scratch;
            highest = g.images[4 + 1 - current];
        } else {
            lowest = g.images[0 + current];
            highest = g.images[2 + current];
        }
        std::uint8_t growing = 0;
        for (int i = 0; i < tileRows; ++i) {
            const int at = (r0 + i - R0) * kTileStride + (c0 - C0);
            const std::uint8_t* mn = lowest + at;
            const std::uint8_t* mx = highest + at;
            std::uint8_t* alive = g.alive + i * tileColumns;
            std::uint8_t* passes = g.passes + i * tileColumns;
            const std::uint8_t* low = g.low + i * tileColumns;
            const std::uint8_t* high = g.high + i * tileColumns;
            for (int j = 0; j < tileColumns; ++j) {
                const std::uint8_t pass = alive[j] & (mn[j] >= low[j]) & (mx[j] <= high[j]);
                passes[j] = static_cast<std::uint8_t>(passes[j] + pass);
                alive[j] = pass;
                growing |= pass;
            }
        }
        anyAlive = growing != 0;
    }

    // The final size from the count of passes; then the centres left out above.
    const std::uint8_t initial = static_cast<std::uint8_t>(job.initialHalf);
    for (int i = 0; i < tileRows; ++i) {
        std::uint8_t* half = strip.half[i];
        const std::uint8_t* passes = g.passes + i * tileColumns;
        for (int j = 0; j < tileColumns; ++j)
            half[j] = FinalHalf(initial, passes[j]);
    }
    if (!anyOutside)
        return;
    for (int i = 0; i < tileRows; ++i) {
        const int row = r0 + i;
        const std::uint8_t* src = job.source[row] + c0;
        const std::uint8_t* low = g.low + i * tileColumns;
        const std::uint8_t* high = g.high + i * tileColumns;
        for (int j = 0; j < tileColumns; ++j) {
            if (low[j] <= src[j] && src[j] <= high[j])
                continue;
            int measured = 0;
            for (int level = job.initialHalf; level <= kLastMeasuredHalf; ++level) {
                const int inner = level == job.initialHalf ? 0 : level - 1;
                if (!CellsWithin(job, row, c0 + j, inner, level, low[j], high[j]))
                    break;
                ++measured;
            }
            strip.half[i][j] = FinalHalf(initial, static_cast<std::uint8_t>(measured));
        }
    }
}

ORBELT_KERNEL_END
