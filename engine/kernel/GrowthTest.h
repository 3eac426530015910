// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The growth test of a strip of a band: the final window half-size of each
// of its pixels, as the plain routine's growth loop leaves it.
//
// A window passes when every cell v in it (other than the centre, inside the
// grid) satisfies 100 * |c' - v| < Porog * c', which is
// low(c) <= v <= high(c) for the pass range of the centre. So a window
// passes exactly when its minimum and maximum lie in the range. The minima
// and maxima of every size are worked out level by level over a tile (the
// strip and a margin of kTileMargin cells), in place, in whole vectors:
//  - square: the window of half-size L >= 2 is the union of the four
//    windows of half-size L - 1 one cell diagonally off, so each level is a
//    minimum (maximum) of two cells across followed by two cells down; level
//    1 takes three of each;
//  - cross: the arm along the row and the arm down the column are kept
//    apart, each grown the same way in its own direction.
// Cells outside the grid are kept at 255 in the minima and 0 in the maxima,
// so that they never count. Each level touches only the rows that a pixel
// still growing can need, and stops when no pixel grows.
//
// A pixel that fails once fails at every later size (a window holds the
// smaller ones), so each measurement only counts the passes.
//
// A centre of 0 with Porog up to 100 has the pass range [1, 1], which its
// own 0 would fail: beside another 0 it fails every window past the centre
// alone; otherwise it is measured with the range [0, 1] (the maximum
// alone), and the few such pixels that pass are then checked cell by cell
// for another 0 in their windows.
// Internal to the fast kernel.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/FilterSettings.h"
#include "engine/kernel/Isa.h"
#include "engine/kernel/Job.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

ORBELT_KERNEL_BEGIN

// Up to this threshold the pass range is worked out in 16-bit lanes; above
// it, it is looked up in a table (no user interface produces such values).
inline constexpr int kLargestArithmeticPorog = 100;
inline constexpr int kLargestProduct = kLargestArithmeticPorog * 255;
static_assert(kLargestProduct < 65536);

// x / 100 for 0 <= x <= kLargestProduct as a 16-bit multiply-high and a shift.
inline constexpr std::uint16_t kHundredthMultiplier = 41944;
inline constexpr int kHundredthShift = 6;
constexpr bool HundredthIsExact()
{
    for (std::uint32_t x = 0; x <= kLargestProduct; ++x)
        if (((x * kHundredthMultiplier) >> 16 >> kHundredthShift) != x / 100)
            return false;
    return true;
}
static_assert(HundredthIsExact());

// A tile row: cells x = -kTileMargin .. of the strip's row (x = 0 its first
// column) in whole vectors from x = -kTileMargin, with a guard vector on
// each side for the neighbours the filters read beyond them.
inline constexpr int kTileLeft = kLanes + kTileMargin;  // the byte of x = 0
static_assert(kTileLeft - kTileMargin - 1 >= 0 && kTileLeft - kTileMargin + kTileVectors * kLanes + 1 <= kTileStride,
              "the filters' neighbours stay inside a tile row");
inline constexpr int kStripVectors = kStripColumns / kLanes;
static_assert(kStripVectors * kLanes == kStripColumns);
static_assert(kLastMeasuredHalf < 255, "counts of passes fit a byte");

// Each tile row holds its minima, then (kHighest bytes on) its maxima, so
// that one pointer reaches both.
inline constexpr int kHighest = kTileStride;
inline constexpr int kAcrossBytes = kTileVectors * kLanes;

struct GrowthScratch {
    // Per strip pixel: its centre's pass range (low ends, high ends), and
    // how many measurements it has passed; one row after the other. A
    // window holds the smaller ones, so a pixel that fails once fails at
    // every later size: it need not be told apart from those still growing.
    alignas(64) std::uint8_t pixels[kBandRows][3][kStripColumns]{};
    // All ones for the lanes of the strip's columns.
    alignas(64) std::uint8_t inStrip[kStripColumns]{};
    // Per strip row and vector: the lanes whose centre is a 0 measured with
    // the wider range.
    std::uint32_t zeroCentres[kBandRows][kStripVectors]{};
    // Tile rows -kTileMargin .. rows + kTileMargin - 1. Square: the
    // windows' minima and maxima; cross: those of the arms down the column.
    alignas(64) std::uint8_t tile[kTileRows][2][kTileStride]{};
    // Cross: the arms along the row, for the strip's rows: those of even
    // levels in the first, of odd levels in the second.
    alignas(64) std::uint8_t rowTile[2][kBandRows][2][kTileStride]{};
    // Square: three rows of minima and maxima across, used in turn.
    alignas(64) std::uint8_t across[3][2][kAcrossBytes]{};
    // The pass range of every centre value for thresholds beyond the arithmetic.
    std::array<std::uint8_t, 256> tableLow{}, tableHigh{};
    int tablePorog = -1;

    // The minimum at cell x = 0 of tile row t; its maximum kHighest bytes on.
    std::uint8_t* Lowest(int t)
    {
        assert(t >= -kTileMargin && t < kBandRows + kTileMargin);
        return &tile[t + kTileMargin][0][kTileLeft];
    }
    // The same for the arms along strip row t at a level.
    std::uint8_t* RowLowest(int level, int t)
    {
        assert(t >= 0 && t < kBandRows);
        return &rowTile[level % 2][t][0][kTileLeft];
    }
    std::uint8_t* Low(int i) { return pixels[i][0]; }
    std::uint8_t* High(int i) { return pixels[i][1]; }
    std::uint8_t* Passes(int i) { return pixels[i][2]; }
};
static_assert(sizeof(GrowthScratch::tile[0][0]) == kHighest && sizeof(GrowthScratch::rowTile[0][0][0]) == kHighest);

inline Bytes32 Min(Bytes32 a, Bytes32 b)
{
    return a < b ? a : b;
}
inline Bytes32 Max(Bytes32 a, Bytes32 b)
{
    return a > b ? a : b;
}
#if defined(__SSE2__) && !defined(__AVX2__)
// op on each half of a and b: without AVX2 some operations on whole 32-byte
// vectors would be done lane by lane.
template <class Op>
inline Bytes32 OnHalves(Bytes32 a, Bytes32 b, Op op)
{
    __m128i x[2], y[2];
    std::memcpy(x, &a, sizeof a);
    std::memcpy(y, &b, sizeof b);
    x[0] = op(x[0], y[0]);
    x[1] = op(x[1], y[1]);
    std::memcpy(&a, x, sizeof a);
    return a;
}
#endif

// a - b where a > b, else 0.
inline Bytes32 SubtractOrZero(Bytes32 a, Bytes32 b)
{
#if defined(__AVX2__)
    return reinterpret_cast<Bytes32>(_mm256_subs_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#elif defined(__SSE2__)
    return OnHalves(a, b, [](__m128i x, __m128i y) { return _mm_subs_epu8(x, y); });
#else
    return a - Min(a, b);
#endif
}
// All ones where a and b are equal.
inline Bytes32 Equal(Bytes32 a, Bytes32 b)
{
#if defined(__SSE2__) && !defined(__AVX2__)
    return OnHalves(a, b, [](__m128i x, __m128i y) { return _mm_cmpeq_epi8(x, y); });
#else
    return reinterpret_cast<Bytes32>(a == b);
#endif
}
inline Bytes32 Equal(Bytes32 a, std::uint8_t v)
{
    return Equal(a, Bytes32{} + v);
}

// The high 16 bits of each lane's product with m.
inline Counts16 MultiplyHigh(Counts16 a, std::uint16_t m)
{
#if defined(__AVX2__)
    return reinterpret_cast<Counts16>(
        _mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), _mm256_set1_epi16(static_cast<short>(m))));
#else
    using Wide = std::uint32_t __attribute__((vector_size(64)));
    return __builtin_convertvector((__builtin_convertvector(a, Wide) * m) >> 16, Counts16);
#endif
}

// How far a cell may lie from each centre c' (1 .. 255) and still pass:
// (porog * c' - 1) / 100, for porog up to kLargestArithmeticPorog.
inline Bytes16 Reach(Bytes16 centre, std::uint16_t porog)
{
    const Counts16 product = __builtin_convertvector(centre, Counts16) * porog - 1;
    return __builtin_convertvector(MultiplyHigh(product, kHundredthMultiplier) >> kHundredthShift, Bytes16);
}
inline Bytes32 Reach(Bytes32 centre, std::uint16_t porog)
{
    static_assert(kLanes == 32, "a vector's lanes in two halves of 16");
#if defined(__SSE2__) && !defined(__AVX2__)
    return OnHalves(centre, centre, [porog](__m128i c, __m128i) {
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
        const __m128i factor = _mm_set1_epi16(static_cast<short>(porog));
        const __m128i multiplier = _mm_set1_epi16(static_cast<short>(kHundredthMultiplier));
        auto reach = [&](__m128i words) {
            const __m128i product = _mm_sub_epi16(_mm_mullo_epi16(words, factor), one);
            return _mm_srli_epi16(_mm_mulhi_epu16(product, multiplier), kHundredthShift);
        };
        return _mm_packus_epi16(reach(_mm_unpacklo_epi8(c, zero)), reach(_mm_unpackhi_epi8(c, zero)));
    });
#else
    const Bytes16 left = Reach(
        Bytes16(__builtin_shufflevector(centre, centre, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)), porog);
    const Bytes16 right = Reach(Bytes16(__builtin_shufflevector(centre, centre, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                                26, 27, 28, 29, 30, 31)),
                                porog);
    return __builtin_shufflevector(left, right, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                   20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
#endif
}

// Tile rows -kTileMargin .. rows + kTileMargin - 1 of the strip, in
// `vectors` whole vectors from x = -kTileMargin; the cross's arms along the
// row start as the strip's rows.
inline void LoadTile(const Job& job, GrowthScratch& g, const Strip& strip, int vectors, bool cross)
{
    const int from = strip.firstColumn - kTileMargin;  // the grid column of the row's first vector
    // The vectors [firstWhole, endWhole) lie inside the grid's columns; the
    // others hold the cells [skip, skip + count) of their lanes inside it.
    const int firstWhole = std::min(vectors, from >= 0 ? 0 : (-from + kLanes - 1) / kLanes);
    const int endWhole = std::clamp((job.width - from) / kLanes, firstWhole, vectors);
    int skip[kTileVectors], count[kTileVectors];
    Bytes32 inside[kTileVectors];
    for (int k = 0; k < vectors; ++k) {
        const int first = from + k * kLanes;
        skip[k] = std::clamp(-first, 0, kLanes);
        count[k] = std::max(0, std::clamp(job.width - first, 0, kLanes) - skip[k]);
        inside[k] = FirstLanes(skip[k] + count[k]) & ~FirstLanes(skip[k]);
    }
    for (int t = -kTileMargin; t < strip.rows + kTileMargin; ++t) {
        std::uint8_t* lo = g.Lowest(t) - kTileMargin;
        std::uint8_t* rowLo = cross && t >= 0 && t < strip.rows ? g.RowLowest(0, t) - kTileMargin : nullptr;
        auto store = [&](int k, Bytes32 low, Bytes32 high) {
            StoreBytes(lo + k * kLanes, low);
            StoreBytes(lo + kHighest + k * kLanes, high);
            if (rowLo) {
                StoreBytes(rowLo + k * kLanes, low);
                StoreBytes(rowLo + kHighest + k * kLanes, high);
            }
        };
        const int row = strip.firstRow + t;
        if (row < 0 || row >= job.height) {
            for (int k = 0; k < vectors; ++k)
                store(k, ~Bytes32{}, Bytes32{});
            continue;
        }
        const std::uint8_t* cells = job.source[row];
        for (int k = firstWhole; k < endWhole; ++k) {
            const Bytes32 v = LoadBytes(cells + (from + k * kLanes));
            store(k, v, v);
        }
        // The edges of the grid: their cells and neutral ones beyond.
        for (int k = 0; k < vectors; ++k) {
            if (k == firstWhole)
                k = endWhole;
            if (k == vectors)
                break;
            alignas(kLanes) std::uint8_t part[kLanes] = {};
            if (count[k] > 0)
                std::memcpy(part + skip[k], cells + (from + k * kLanes + skip[k]), static_cast<std::size_t>(count[k]));
            const Bytes32 v = LoadBytes(part);
            store(k, v | ~inside[k], v & inside[k]);
        }
    }
}

// Sets each strip pixel's pass range and its count of passes to 0, from the
// tile's cells before any level. True when some centre is measured with the
// wider range.
inline bool PassRanges(const Job& job, GrowthScratch& g, const Strip& strip, int vectors)
{
    constexpr int kRow = 2 * kTileStride;  // from one tile row to the next
    const bool cross = job.maskType == kMaskCross;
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
    const std::uint16_t porog = static_cast<std::uint16_t>(std::min(job.porog, kLargestArithmeticPorog));
    for (int k = 0; k < vectors; ++k)
        StoreBytes(g.inStrip + k * kLanes, FirstLanes(strip.columns - k * kLanes));
    bool anyZero = false;
    for (int i = 0; i < strip.rows; ++i) {
        const std::uint8_t* cells = g.Lowest(i);
        for (int k = 0; k < vectors; ++k) {
            const Bytes32 c = LoadBytes(cells + k * kLanes);
            StoreBytes(g.Passes(i) + k * kLanes, Bytes32{});
            if (!arithmetic) {
                for (int lane = 0; lane < kLanes; ++lane) {
                    g.Low(i)[k * kLanes + lane] = g.tableLow[c[lane]];
                    g.High(i)[k * kLanes + lane] = g.tableHigh[c[lane]];
                }
                g.zeroCentres[i][k] = 0;
                continue;
            }
            const Bytes32 zero = Equal(c, 0);
            const Bytes32 centre = c | (zero & 1);  // a 0 counts as 1
            const Bytes32 reach = Reach(centre, porog);
            Bytes32 low = SubtractOrZero(centre, reach) & ~zero;
            const Bytes32 high = centre + Min(reach, 255 - centre);
            std::uint32_t zeros = LanesOf(zero & LoadBytes(g.inStrip + k * kLanes));
            if (zeros != 0) {
                // A 0 beside a centre of 0 (cells outside the grid are 255
                // here) fails every window past the centre alone: its range
                // starts at 255, above the centre's own 0.
                const std::uint8_t* at = cells + k * kLanes;
                Bytes32 besideZero = Equal(LoadBytes(at - 1), 0) | Equal(LoadBytes(at + 1), 0) |
                                     Equal(LoadBytes(at - kRow), 0) | Equal(LoadBytes(at + kRow), 0);
                if (!cross)
                    besideZero |= Equal(LoadBytes(at - kRow - 1), 0) | Equal(LoadBytes(at - kRow + 1), 0) |
                                  Equal(LoadBytes(at + kRow - 1), 0) | Equal(LoadBytes(at + kRow + 1), 0);
                const Bytes32 settled = zero & besideZero;
                low |= settled;
                zeros &= ~LanesOf(settled);
            }
            StoreBytes(g.Low(i) + k * kLanes, low);
            StoreBytes(g.High(i) + k * kLanes, high);
            g.zeroCentres[i][k] = zeros;
            anyZero |= zeros != 0;
        }
    }
    return anyZero;
}

// The rows that still have a growing pixel.
struct GrowingRows {
    int first;
    int end;
    bool Any() const { return first < end; }
};

// One measurement for strip row i: a pass where extremes(k) (the window's
// minimum and maximum over vector k) lie in the pixel's range. True when
// any pixel of the strip passed.
template <class Extremes>
inline bool TestRow(GrowthScratch& g, int i, int vectors, Extremes extremes)
{
    std::uint8_t* low = g.Low(i);
    static_assert(sizeof g.pixels[0][0] == kStripColumns, "a row's high ends and passes follow its low ends");
    Bytes32 any{};
    for (int k = 0; k < vectors; ++k) {
        std::uint8_t* passes = low + 2 * kStripColumns + k * kLanes;
        Bytes32 lowest, highest;
        extremes(k, lowest, highest);
        const Bytes32 outside = SubtractOrZero(LoadBytes(low + k * kLanes), lowest) |
                                SubtractOrZero(highest, LoadBytes(low + kStripColumns + k * kLanes));
        const Bytes32 pass = Equal(outside, 0);
        StoreBytes(passes, LoadBytes(passes) - pass);  // a pass is all ones: one more
        any |= pass & LoadBytes(g.inStrip + k * kLanes);
    }
    return LanesOf(any) != 0;
}

// Square, level `level`: tile rows [top, bottom) of the windows' extremes,
// in place; then test(t) for each of those rows. Needs the rows above and
// below of the level before.
template <bool kFromCells, class Test>
inline void SquareLevel(GrowthScratch& g, int top, int bottom, int vectors, Test test)
{
    std::uint8_t* rows[3] = {g.across[0][0], g.across[1][0], g.across[2][0]};
    // Vector k of the extremes across of the tile row whose first vector is at `from`.
    auto across = [](const std::uint8_t* from, int k, Bytes32& lo, Bytes32& hi) {
        const std::uint8_t* a = from + k * kLanes;
        lo = Min(LoadBytes(a - 1), LoadBytes(a + 1));
        hi = Max(LoadBytes(a + kHighest - 1), LoadBytes(a + kHighest + 1));
        if (kFromCells) {
            lo = Min(lo, LoadBytes(a));
            hi = Max(hi, LoadBytes(a + kHighest));
        }
    };
    for (int k = 0; k < vectors; ++k) {
        Bytes32 lo, hi;
        across(g.Lowest(top - 1) - kTileMargin, k, lo, hi);
        StoreBytes(rows[0] + k * kLanes, lo);
        StoreBytes(rows[0] + kAcrossBytes + k * kLanes, hi);
        across(g.Lowest(top) - kTileMargin, k, lo, hi);
        StoreBytes(rows[1] + k * kLanes, lo);
        StoreBytes(rows[1] + kAcrossBytes + k * kLanes, hi);
    }
    for (int t = top; t < bottom; ++t) {
        // rows[0]: across row t - 1, rows[1]: row t, rows[2]: row t + 1.
        std::uint8_t* window = g.Lowest(t) - kTileMargin;
        const std::uint8_t* below = g.Lowest(t + 1) - kTileMargin;
        const std::uint8_t* above = rows[0];
        const std::uint8_t* here = rows[1];
        std::uint8_t* next = rows[2];
        for (int k = 0; k < vectors; ++k) {
            Bytes32 belowLo, belowHi;
            across(below, k, belowLo, belowHi);
            Bytes32 windowLo = Min(LoadBytes(above + k * kLanes), belowLo);
            Bytes32 windowHi = Max(LoadBytes(above + kAcrossBytes + k * kLanes), belowHi);
            if (kFromCells) {
                windowLo = Min(windowLo, LoadBytes(here + k * kLanes));
                windowHi = Max(windowHi, LoadBytes(here + kAcrossBytes + k * kLanes));
            }
            StoreBytes(next + k * kLanes, belowLo);
            StoreBytes(next + kAcrossBytes + k * kLanes, belowHi);
            StoreBytes(window + k * kLanes, windowLo);
            StoreBytes(window + kHighest + k * kLanes, windowHi);
        }
        std::rotate(rows, rows + 1, rows + 3);
        test(t);
    }
}

// Cross, level `level`: the arms down the column on tile rows [top,
// bottom) over the strip's `columns` vectors, the arms along the row on the
// strip rows [first, end) over the tile's `vectors`, in place; then test(t)
// for each of those strip rows.
template <bool kFromCells, class Test>
inline void CrossLevel(GrowthScratch& g, int level, int top, int bottom, int columns, int first, int end, int vectors,
                       Test test)
{
    constexpr int kRow = 2 * kTileStride;  // from one tile row to the next
    static_assert(sizeof GrowthScratch::tile[0] == kRow);
    for (int k = 0; k < columns; ++k) {
        std::uint8_t* cell = g.Lowest(top) + k * kLanes;
        // Rows t - 1 and t as the level before left them.
        Bytes32 aboveLo = LoadBytes(cell - kRow), hereLo = LoadBytes(cell);
        Bytes32 aboveHi = LoadBytes(cell - kRow + kHighest), hereHi = LoadBytes(cell + kHighest);
        int t = top;
        if (!kFromCells) {
            // Three rows a turn, so that the rows kept need not move: each
            // load replaces the row no longer needed.
            for (; t + 3 <= bottom; t += 3, cell += 3 * kRow) {
                Bytes32 belowLo = LoadBytes(cell + kRow), belowHi = LoadBytes(cell + kRow + kHighest);
                StoreBytes(cell, Min(aboveLo, belowLo));
                StoreBytes(cell + kHighest, Max(aboveHi, belowHi));
                aboveLo = LoadBytes(cell + 2 * kRow), aboveHi = LoadBytes(cell + 2 * kRow + kHighest);
                StoreBytes(cell + kRow, Min(hereLo, aboveLo));
                StoreBytes(cell + kRow + kHighest, Max(hereHi, aboveHi));
                hereLo = LoadBytes(cell + 3 * kRow), hereHi = LoadBytes(cell + 3 * kRow + kHighest);
                StoreBytes(cell + 2 * kRow, Min(belowLo, hereLo));
                StoreBytes(cell + 2 * kRow + kHighest, Max(belowHi, hereHi));
            }
        }
        for (; t < bottom; ++t, cell += kRow) {
            const Bytes32 belowLo = LoadBytes(cell + kRow), belowHi = LoadBytes(cell + kRow + kHighest);
            Bytes32 armLo = Min(aboveLo, belowLo), armHi = Max(aboveHi, belowHi);
            if (kFromCells) {
                armLo = Min(armLo, hereLo);
                armHi = Max(armHi, hereHi);
            }
            StoreBytes(cell, armLo);
            StoreBytes(cell + kHighest, armHi);
            aboveLo = hereLo, hereLo = belowLo;
            aboveHi = hereHi, hereHi = belowHi;
        }
    }
    for (int t = first; t < end; ++t) {
        const std::uint8_t* in = g.RowLowest(level - 1, t) - kTileMargin;
        std::uint8_t* out = g.RowLowest(level, t) - kTileMargin;
        for (int k = 0; k < vectors; ++k) {
            const std::uint8_t* a = in + k * kLanes;
            Bytes32 armLo = Min(LoadBytes(a - 1), LoadBytes(a + 1));
            Bytes32 armHi = Max(LoadBytes(a + kHighest - 1), LoadBytes(a + kHighest + 1));
            if (kFromCells) {
                armLo = Min(armLo, LoadBytes(a));
                armHi = Max(armHi, LoadBytes(a + kHighest));
            }
            StoreBytes(out + k * kLanes, armLo);
            StoreBytes(out + kHighest + k * kLanes, armHi);
        }
        test(t);
    }
}

// Tells which rows still grow: a test for TestRow's results on rows i.
struct StillGrowing {
    GrowingRows rows;
    void Note(int i, bool passed)
    {
        if (passed) {
            rows.first = std::min(rows.first, i);
            rows.end = i + 1;
        }
    }
};

// The rows a later level can still need: within kLastMeasuredHalf - level
// of a growing row, inside the tile.
inline GrowingRows RowsInReach(int level, GrowingRows growing, int rows)
{
    const int reach = kLastMeasuredHalf - level;
    return {std::max(-reach, growing.first - reach), std::min(rows + reach, growing.end + reach)};
}

// Level `level` of the square for the rows still growing, and its
// measurement from the initial size on: the rows that still grow after it.
inline GrowingRows SquareStep(const Job& job, GrowthScratch& g, int level, GrowingRows growing, int rows, int columns,
                              int vectors)
{
    StillGrowing still{{rows, 0}};
    auto test = [&](int t) {
        if (level < job.initialHalf || t < growing.first || t >= growing.end)
            return;
        const std::uint8_t* window = g.Lowest(t);
        still.Note(t, TestRow(g, t, columns, [&](int k, Bytes32& lowest, Bytes32& highest) {
                       lowest = LoadBytes(window + k * kLanes);
                       highest = LoadBytes(window + kHighest + k * kLanes);
                   }));
    };
    const GrowingRows needed = RowsInReach(level, growing, rows);
    if (level == 0) {
        for (int t = growing.first; t < growing.end; ++t)
            test(t);
    } else if (level == 1) {
        SquareLevel<true>(g, needed.first, needed.end, vectors, test);
    } else {
        SquareLevel<false>(g, needed.first, needed.end, vectors, test);
    }
    return still.rows;
}

// The same for the cross.
inline GrowingRows CrossStep(const Job& job, GrowthScratch& g, int level, GrowingRows growing, int rows, int columns,
                             int vectors)
{
    StillGrowing still{{rows, 0}};
    auto test = [&](int t) {
        if (level < job.initialHalf)
            return;
        const std::uint8_t* row = g.RowLowest(level, t);
        const std::uint8_t* column = g.Lowest(t);
        still.Note(t, TestRow(g, t, columns, [&](int k, Bytes32& lowest, Bytes32& highest) {
                       lowest = Min(LoadBytes(row + k * kLanes), LoadBytes(column + k * kLanes));
                       highest = Max(LoadBytes(row + kHighest + k * kLanes), LoadBytes(column + kHighest + k * kLanes));
                   }));
    };
    const GrowingRows needed = RowsInReach(level, growing, rows);
    if (level == 0) {
        for (int t = growing.first; t < growing.end; ++t)
            test(t);
    } else if (level == 1) {
        CrossLevel<true>(g, level, needed.first, needed.end, columns, growing.first, growing.end, vectors, test);
    } else {
        CrossLevel<false>(g, level, needed.first, needed.end, columns, growing.first, growing.end, vectors, test);
    }
    return still.rows;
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

// The final half-size after `passes` passed measurements, starting at
// `initial`: the last size that passed, the largest when 19 x 19 passed,
// the initial one when none did.
constexpr std::uint8_t FinalHalf(std::uint8_t initial, std::uint8_t passes)
{
    const int next = initial + passes;  // the first size that failed, or kLargestHalf
    return static_cast<std::uint8_t>(passes == 0 ? initial : next == kLargestHalf ? kLargestHalf : next - 1);
}
static_assert(kLastMeasuredHalf + 1 == kLargestHalf, "19 x 19 passing is the largest window");
static_assert(FinalHalf(1, 0) == 1 && FinalHalf(1, 1) == 1 && FinalHalf(1, 2) == 2 && FinalHalf(1, 9) == kLargestHalf);

// FinalHalf for every lane.
inline Bytes32 FinalHalves(std::uint8_t initial, Bytes32 passes)
{
    const Bytes32 next = passes + initial;
    return next - 1 - Equal(next, kLargestHalf) - Equal(passes, 0);
}

// The centres of 0 that passed by their maximum: each size also needs no
// other 0 in the window (the cells there are all 0 or 1).
inline void CheckZeroCentres(const Job& job, GrowthScratch& g, Strip& strip, int columns)
{
    const std::uint8_t initial = static_cast<std::uint8_t>(job.initialHalf);
    // The centre alone always passes: only those that passed more are checked.
    const std::uint8_t sure = job.initialHalf == 0 ? 1 : 0;
    for (int i = 0; i < strip.rows; ++i)
        for (int k = 0; k < columns; ++k) {
            std::uint32_t lanes = g.zeroCentres[i][k];
            if (lanes == 0)
                continue;
            lanes &= ~LanesOf(Equal(SubtractOrZero(LoadBytes(g.Passes(i) + k * kLanes), Bytes32{} + sure), 0));
            for (; lanes != 0; lanes &= lanes - 1) {
                const int j = k * kLanes + std::countr_zero(lanes);
                const int passed = g.pixels[i][2][j];
                int kept = sure;
                while (kept < passed) {
                    const int level = job.initialHalf + kept;
                    const int inner = kept == 0 ? 0 : level - 1;
                    if (!CellsWithin(job, strip.firstRow + i, strip.firstColumn + j, inner, level, 1, 255))
                        break;
                    ++kept;
                }
                strip.half[i][j] = FinalHalf(initial, static_cast<std::uint8_t>(kept));
            }
        }
}

// Fills strip.half for the strip's pixels; the strip's rows and columns
// must be set. Needs job.porog >= 1 and job.initialHalf <= kLastMeasuredHalf.
inline void GrowthTest(const Job& job, GrowthScratch& g, Strip& strip)
{
    assert(job.porog >= 1 && job.initialHalf >= 0 && job.initialHalf <= kLastMeasuredHalf);
    assert(strip.rows >= 1 && strip.rows <= kBandRows && strip.columns >= 1 && strip.columns <= kStripColumns);
    const bool cross = job.maskType == kMaskCross;
    const int rows = strip.rows;
    const int columns = (strip.columns + kLanes - 1) / kLanes;                    // vectors of the strip
    const int vectors = (strip.columns + 2 * kTileMargin + kLanes - 1) / kLanes;  // vectors of the tile
    assert(vectors <= kTileVectors);
    LoadTile(job, g, strip, vectors, cross);
    const bool anyZero = PassRanges(job, g, strip, columns);

    GrowingRows growing{0, rows};
    for (int level = 0; level <= kLastMeasuredHalf && growing.Any(); ++level) {
        const GrowingRows still = cross ? CrossStep(job, g, level, growing, rows, columns, vectors)
                                        : SquareStep(job, g, level, growing, rows, columns, vectors);
        if (level >= job.initialHalf)
            growing = still;
    }

    const std::uint8_t initial = static_cast<std::uint8_t>(job.initialHalf);
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < columns; ++k)
            StoreBytes(strip.half[i] + k * kLanes, FinalHalves(initial, LoadBytes(g.Passes(i) + k * kLanes)));
    if (anyZero)
        CheckZeroCentres(job, g, strip, columns);
}

ORBELT_KERNEL_END
