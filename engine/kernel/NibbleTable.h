// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A summed-area table of a strip's cells below sixteen thresholds (1, 16,
// 32, ..., 240): for any square window, four look-ups give how many of its
// cells are 0 and how many lie below each multiple of 16, and so the top
// four bits of its median. Counts are kept in bytes, modulo 256, so that
// the table (16 bytes a cell) fits a processor's second-level cache more
// easily: a window of up to kExactHalf holds fewer than 256 cells, so its
// counts come out exact; a larger one adds what the ring around that
// window holds, which is fewer than 256 cells too. Internal to the fast kernel.

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/kernel/Isa.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

inline constexpr int kNibbleColumns = kStripColumns + 2 * kPad + 1;

// The offsets, from a window's centre in a NibbleTable, of its four corners.
struct NibbleCorners {
    int bottomRight, topRight, bottomLeft, topLeft;
};
constexpr NibbleCorners NibbleCornersOf(int h)
{
    const int below = (h + 1) * kNibbleColumns * 16, above = -h * kNibbleColumns * 16;
    return NibbleCorners{below + (h + 1) * 16, above + (h + 1) * 16, below - h * 16, above - h * 16};
}
inline constexpr std::array<NibbleCorners, kPad + 1> kNibbleCorners = [] {
    std::array<NibbleCorners, kPad + 1> corners{};
    for (int h = 0; h <= kPad; ++h)
        corners[h] = NibbleCornersOf(h);
    return corners;
}();
// The largest half-size whose window's counts fit a byte, and the most
// cells that lie in a larger window but not in that one.
inline constexpr int kExactHalf = 7;
static_assert((2 * kExactHalf + 1) * (2 * kExactHalf + 1) < 256);
static_assert((2 * kPad + 1) * (2 * kPad + 1) - (2 * kExactHalf + 1) * (2 * kExactHalf + 1) < 256);

// For each value, which of the thresholds 1, 16, 32, ..., 240 it lies below
// (1) or not (0).
struct BelowThresholds {
    alignas(16) std::uint8_t of[256][16];
};
inline constexpr BelowThresholds kBelowThresholds = [] {
    BelowThresholds below{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 16; ++k)
            below.of[v][k] = v < (k == 0 ? 1 : 16 * k);
    return below;
}();

// Each window's cells, (2h + 1)^2, in all sixteen words.
inline constexpr std::array<Counts16, kPad + 1> kWindowCells = [] {
    std::array<Counts16, kPad + 1> cells{};
    for (int h = 0; h <= kPad; ++h)
        cells[h] = Counts16{} + static_cast<std::uint16_t>((2 * h + 1) * (2 * h + 1));
    return cells;
}();

class NibbleTable {
public:
    static constexpr int kRows = kPaddedRows + 1;
    static constexpr int kColumns = kNibbleColumns;
    static_assert(kLargestHalf <= kPad, "every window lies inside the table");

    // Over the strip's rows and columns and their borders. Called once a
    // band, and kept out of the row loop that calls it: inlined there, it
    // makes the compiler lay out the column histograms' code less well (2 %
    // more instructions at -s 21, where it never runs).
    [[gnu::noinline]] void Build(const Strip& strip)
    {
        const int rows = strip.rows + 2 * kPad, columns = strip.columns + 2 * kPad;
        std::memset(sums_[0], 0, sizeof(sums_[0][0]) * (columns + 1));
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* line = strip.padded + i * kPaddedStride;
            std::memset(sums_[i + 1][0], 0, sizeof(sums_[0][0]));
            Bytes16 along{};
            int j = 0;
            // Two cells a vector: the sums along the row up to each, added
            // to the two sums above them.
            for (; j + 2 <= columns; j += 2) {
                const Bytes16 first = along + LoadBytes16(kBelowThresholds.of[line[j]]);
                along = first + LoadBytes16(kBelowThresholds.of[line[j + 1]]);
                const Bytes32 both = __builtin_shufflevector(first, along, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                             14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                                             29, 30, 31);
                StoreBytes(sums_[i + 1][j + 1], LoadBytes(sums_[i][j + 1]) + both);
            }
            for (; j < columns; ++j) {
                along += LoadBytes16(kBelowThresholds.of[line[j]]);
                StoreBytes16(sums_[i + 1][j + 1], LoadBytes16(sums_[i][j + 1]) + along);
            }
        }
    }

    // For the square of half-size h: the median's top four bits as 16 g,
    // and the rank of the median among the window's non-zero values;
    // `none` when they are all 0.
    struct Nibble {
        int group;
        int rank;
        bool none;
    };
    Nibble MedianNibble(int row, int column, int h) const
    {
        const Counts16 counts = Window(row, column, h);
        const int zeros = counts[0];
        const int nonzero = kWindowCells[h][0] - zeros;
        return Nibble{15 - AboveMedian(counts, h) / 2, nonzero / 2, nonzero == 0};
    }

    // The same for the squares of a run of band row `row`: lane i, for each
    // bit i of `lanes`, at strip column first + i with half-size halves[i].
    // `base` is 16 g - 1 (modulo 256), `none` all ones where the window
    // holds no non-zero value; lanes outside `lanes` mean nothing.
    struct RunNibbles {
        Bytes32 base;
        LaneCounts rank;
        Bytes32 none;
    };
    RunNibbles MedianNibbles(int row, int first, std::uint32_t lanes, Bytes32 halves) const
    {
        assert(first >= 0 && first + kLanes <= kStripColumns);
        alignas(kLanes) std::uint8_t above[kLanes] = {};
        alignas(2 * kLanes) std::uint16_t zeros[kLanes] = {};
        const std::uint8_t* origin = sums_[row + kPad][first + kPad];
        const auto take = [&](std::uint32_t which, auto windowCounts) {
            for (; which != 0; which &= which - 1) {
                const int lane = std::countr_zero(which);
                const int h = halves[lane];
                const Counts16 counts = windowCounts(origin + lane * 16, h);
                above[lane] = static_cast<std::uint8_t>(AboveMedian(counts, h));
                zeros[lane] = counts[0];
            }
        };
        // The windows whose counts fit a byte, then the larger ones, each
        // kind in a loop of its own.
        const std::uint32_t large = LanesOf(reinterpret_cast<Bytes32>(halves > static_cast<std::uint8_t>(kExactHalf)));
        take(lanes & ~large, [](const std::uint8_t* centre, int h) { return Exact(centre, h); });
        take(lanes & large, [](const std::uint8_t* centre, int h) { return Larger(centre, h); });
        // Per lane, as words: the window's cells, (2h + 1)^2.
        const LaneCounts sides = Widened(halves + halves + 1);
        const LaneCounts cells{sides.low * sides.low, sides.high * sides.high};
        LaneCounts zero;
        std::memcpy(&zero.low, zeros, sizeof zero.low);
        std::memcpy(&zero.high, zeros + kLanes / 2, sizeof zero.high);
        const LaneCounts nonzero{cells.low - zero.low, cells.high - zero.high};
        // g = 15 - above / 2, so 16 g - 1 = 239 - 8 above.
        return RunNibbles{static_cast<std::uint8_t>(239) - (LoadBytes(above) << 3), Halved(nonzero),
                          reinterpret_cast<Bytes32>(IsZero(nonzero))};
    }

private:
    // Counts of the cells of the square of half-size h around band row
    // `row`, strip column `column`: [0] the zeros, [b] those below 16 b.
    Counts16 Window(int row, int column, int h) const
    {
        assert(h >= 0 && h <= kPad);
        const std::uint8_t* centre = sums_[row + kPad][column + kPad];
        return h <= kExactHalf ? Exact(centre, h) : Larger(centre, h);
    }
    // The window's counts modulo 256.
    static Bytes16 Wrapped(const std::uint8_t* centre, int h)
    {
        const NibbleCorners& c = kNibbleCorners[h];
        return LoadBytes16(centre + c.bottomRight) - LoadBytes16(centre + c.topRight) -
               LoadBytes16(centre + c.bottomLeft) + LoadBytes16(centre + c.topLeft);
    }
    // The counts of a window of up to kExactHalf.
    static Counts16 Exact(const std::uint8_t* centre, int h)
    {
        assert(h >= 0 && h <= kExactHalf);
        return Widened16(Wrapped(centre, h));
    }
    // The counts of a window larger than kExactHalf: those of the window of
    // kExactHalf inside it, and those of the ring between, each below 256.
    static Counts16 Larger(const std::uint8_t* centre, int h)
    {
        assert(h > kExactHalf && h <= kPad);
        const Bytes16 inner = Wrapped(centre, kExactHalf);
        return Widened16(inner) + Widened16(Wrapped(centre, h) - inner);
    }

    // The median lies in group g when exactly g of the thresholds 16, 32,
    // ..., 240 have at most `rank` non-zero values below them, that is at
    // most zeros + rank = (cells + zeros) / 2 values in all; the first
    // threshold, the zeros themselves, always does. Returns twice the
    // number of thresholds that have more (two mask bits a word).
    static int AboveMedian(Counts16 counts, int h)
    {
        const Counts16 zeros = __builtin_shufflevector(counts, counts, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const Counts16 place = (zeros + kWindowCells[h]) >> 1;
        // Counts stay below 2^15: compared as signed words.
        const auto more = reinterpret_cast<Words16>(counts) > reinterpret_cast<Words16>(place);  // -1 or 0
        Bytes32 bytes;
        std::memcpy(&bytes, &more, sizeof bytes);
        return std::popcount(LanesOf(bytes));
    }

    alignas(64) std::uint8_t sums_[kRows][kColumns][16];
};

ORBELT_KERNEL_END
