// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A summed-area table of a strip's cells below sixteen thresholds (the
// first always 1): for any square window, four look-ups give how many of
// its cells are 0 and how many lie below each threshold, and so the group
// of values between two thresholds that holds its median. The lanes and
// the searches then halve within that group, one round for each bit of its
// width, so the thresholds are chosen per strip (NibbleGroups::For) to make
// the groups narrow where that strip's medians lie: multiples of 16 (four
// rounds each), or even steps over the values of the pixels they serve.
// Counts are kept in bytes, modulo 256, so that the table (16 bytes a cell)
// fits a processor's second-level cache more easily: a window of up to
// kExactHalf holds fewer than 256 cells, so its counts come out exact; a
// larger one adds what the ring around that window holds, which is fewer
// than 256 cells too. Internal to the fast kernel.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/kernel/Isa.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

// The strip and its borders and one column more, rounded up to whole
// cache lines of cells: each row then starts on a cache line, so that the
// two cells a vector that Build stores never straddle one.
inline constexpr int kNibbleColumns = (kStripColumns + 2 * kPad + 1 + 3) / 4 * 4;
static_assert(kNibbleColumns * 16 % 64 == 0, "rows of whole cache lines");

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

// Each window's cells, (2h + 1)^2, in all sixteen words.
inline constexpr std::array<Counts16, kPad + 1> kWindowCells = [] {
    std::array<Counts16, kPad + 1> cells{};
    for (int h = 0; h <= kPad; ++h)
        cells[h] = Counts16{} + static_cast<std::uint16_t>((2 * h + 1) * (2 * h + 1));
    return cells;
}();

// The sixteen groups of values a NibbleTable tells apart: group g holds
// from[g] .. from[g + 1] - 1 (from[16] being 256), from[0] = 1 and each
// group at least one value wide.
struct NibbleGroups {
    std::array<std::uint8_t, 16> from{};

    // Multiples of 16: group 0 holds 1 .. 15.
    static constexpr NibbleGroups Even()
    {
        NibbleGroups groups;
        groups.from[0] = 1;
        for (int g = 1; g < 16; ++g)
            groups.from[g] = static_cast<std::uint8_t>(16 * g);
        return groups;
    }
    // Group 0 from 1 to low - 1, fourteen groups of even width over
    // low .. high, the last from high + 1 on; narrower ones where the span
    // is too short for fourteen.
    static constexpr NibbleGroups Over(int low, int high)
    {
        assert(low >= 1 && low <= high && high <= 255);
        NibbleGroups groups;
        groups.from[0] = 1;
        for (int g = 1; g < 16; ++g) {
            const int even = low + ((high + 1 - low) * (g - 1) + 7) / 14;
            // Strictly rising, with room left for the groups above.
            const int from = std::clamp(even, groups.from[g - 1] + 1, 240 + g);
            groups.from[g] = static_cast<std::uint8_t>(from);
        }
        return groups;
    }

    int End(int g) const { return g == 15 ? 256 : from[g + 1]; }
    // Halving rounds that find a value of group g: the bits of its width less one.
    int Rounds(int g) const { return std::bit_width(static_cast<unsigned>(End(g) - from[g] - 1)); }

    // The groups for a strip whose growth test is done: those of the
    // candidates that take the fewest rounds over the non-zero centres of
    // the pixels that the lanes and searches serve (all but the centres
    // alone, the 3 x 3 network's and the column histograms' of half-size
    // `columnHalf`, 0 for none): the centres stand for the medians, which
    // lie near them. The candidates: multiples of 16, and even groups over
    // the span of those centres: all of them, or all but the lowest and
    // highest 1 / kCentreTail of them (a few stray values would stretch
    // the span), and each again without the centres at 1 and at 255, where
    // the impulses of salt-and-pepper noise lie.
    static constexpr int kCentreTail = 100;
    // The centres are counted on every kCentreRowStep-th row: enough to
    // tell the spans apart, for a fraction of the time.
    static constexpr int kCentreRowStep = 4;
    // Even groups take four rounds in every run, which the branch
    // predictors learn; other groups are taken only when they save at
    // least 1 / kGroupsGain of the rounds (taken at any saving, textured
    // photographs ran 1-2 % slower).
    static constexpr int kGroupsGain = 8;
    [[gnu::noinline]] static NibbleGroups For(const Strip& strip, int columnHalf)
    {
        int counts[256] = {};
        for (int row = 0; row < strip.rows; row += kCentreRowStep) {
            const std::uint8_t* centre = strip.Row(row);
            // A run's pixels picked in vectors, then counted one by one:
            // those alone that cost a lane or a search besides.
            for (int q = 0; q < strip.columns; q += kLanes) {
                const Bytes32 halves = LoadBytes(strip.half[row] + q);
                const Bytes32 values = LoadBytes(centre + q);
                const auto picked = (halves >= 2) & (halves != static_cast<std::uint8_t>(columnHalf)) & (values != 0);
                for (std::uint32_t lanes =
                         LanesOf(reinterpret_cast<Bytes32>(picked)) & FirstLaneBits(strip.columns - q);
                     lanes != 0; lanes &= lanes - 1)
                    ++counts[centre[q + std::countr_zero(lanes)]];
            }
        }
        // upTo[v]: the centres below v; inner[v]: those of them from 2 to 254.
        int upTo[257], inner[257];
        upTo[0] = inner[0] = 0;
        for (int v = 0; v < 256; ++v) {
            upTo[v + 1] = upTo[v] + counts[v];
            inner[v + 1] = inner[v] + (v > 1 && v < 255 ? counts[v] : 0);
        }
        if (upTo[256] == 0)
            return Even();
        // Even groups over the span of the centres counted in `below`: all
        // of them, or (`trimmed`) all but the lowest and highest 1 / kCentreTail.
        const auto span = [](const int* below, bool trimmed) {
            const int counted = below[256];
            const int tail = trimmed ? counted / kCentreTail : 0;
            const auto valueAt = [&](int place) {  // the centre at that place in rising order
                return static_cast<int>(std::upper_bound(below + 1, below + 257, place) - (below + 1));
            };
            return Over(valueAt(tail), valueAt(counted - 1 - tail));
        };
        const bool anyInner = inner[256] > 0;
        const NibbleGroups candidates[] = {Even(), span(upTo, false), span(upTo, true),
                                           anyInner ? span(inner, false) : Even(),
                                           anyInner ? span(inner, true) : Even()};
        const NibbleGroups* best = &candidates[0];
        long bestRounds = -1;
        for (const NibbleGroups& groups : candidates) {
            long rounds = 0;
            for (int g = 0; g < 16; ++g)
                rounds += static_cast<long>(upTo[groups.End(g)] - upTo[groups.from[g]]) * groups.Rounds(g);
            if (&groups == &candidates[0])
                rounds -= rounds / kGroupsGain;
            if (bestRounds < 0 || rounds < bestRounds) {
                bestRounds = rounds;
                best = &groups;
            }
        }
        return *best;
    }
};

class NibbleTable {
public:
    static constexpr int kRows = kPaddedRows + 1;
    static constexpr int kColumns = kNibbleColumns;
    static_assert(kLargestHalf <= kPad, "every window lies inside the table");

    NibbleTable() { UseGroups(groups_); }

    // Over the strip's rows and columns and their borders, for the groups
    // `groups`. Called once a band, and kept out of the row loop that calls
    // it: inlined there, it makes the compiler lay out the column
    // histograms' code less well (2 % more instructions at -s 21, where it
    // never runs).
    [[gnu::noinline]] void Build(const Strip& strip, const NibbleGroups& groups = NibbleGroups::Even())
    {
        SetGroups(groups);
        const int rows = strip.rows + 2 * kPad, columns = strip.columns + 2 * kPad;
        std::memset(sums_[0], 0, sizeof(sums_[0][0]) * (columns + 1));
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* line = strip.padded + i * kPaddedStride;
            std::memset(sums_[i + 1][0], 0, sizeof(sums_[0][0]));
            // The first cell alone, then two cells a vector, each pair at a
            // multiple of 32 bytes: the sums along the row up to each, added
            // to the two sums above them.
            Bytes16 along = LoadBytes16(below_[line[0]]);
            StoreBytes16(sums_[i + 1][1], LoadBytes16(sums_[i][1]) + along);
            int j = 1;
            for (; j + 2 <= columns; j += 2) {
                const Bytes16 first = along + LoadBytes16(below_[line[j]]);
                along = first + LoadBytes16(below_[line[j + 1]]);
                const Bytes32 both = __builtin_shufflevector(first, along, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                             14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                                             29, 30, 31);
                StoreBytes(sums_[i + 1][j + 1], LoadBytes(sums_[i][j + 1]) + both);
            }
            for (; j < columns; ++j) {
                along += LoadBytes16(below_[line[j]]);
                StoreBytes16(sums_[i + 1][j + 1], LoadBytes16(sums_[i][j + 1]) + along);
            }
        }
    }

    // For the square of half-size h: the rounds that find the median by
    // halving among 2^rounds values from `start` (which take in the group
    // that holds it), and the rank of the median among the window's
    // non-zero values; `none` when they are all 0.
    struct Nibble {
        int start;
        int rounds;
        int rank;
        bool none;
    };
    Nibble MedianNibble(int row, int column, int h) const
    {
        const Counts16 counts = Window(row, column, h);
        const int zeros = counts[0];
        const int nonzero = kWindowCells[h][0] - zeros;
        const int group = 15 - AboveMedian(counts, h) / 2;
        return Nibble{start_[group], rounds_[group], nonzero / 2, nonzero == 0};
    }

    // The same for the squares of a run of band row `row`: lane i, for each
    // bit i of `lanes`, at strip column first + i with half-size halves[i].
    // `base` is one less than the lane's start (modulo 256), `rounds` the
    // most that any of the lanes' groups takes, `none` all ones where
    // the window holds no non-zero value; lanes outside `lanes` mean nothing.
    struct RunNibbles {
        Bytes32 base;
        int rounds;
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
        // The lanes' groups, 15 - above / 2 (15 in the lanes not asked for,
        // whose above is 0), looked up in vectors.
        const Bytes32 groups = static_cast<std::uint8_t>(15) - (LoadBytes(above) >> 1);
        const int rounds = LargestByte(LookUp16(rounds_, groups) & LaneMask(lanes));
        // Each lane halves among the run's 2^rounds values from its group's
        // first, or the last 2^rounds below 256 when that would pass 255.
        const Bytes32 from = LookUp16(groups_.from.data(), groups);
        const auto lastStart = static_cast<std::uint8_t>(256 - (1 << rounds));
        const Bytes32 last = Bytes32{} + lastStart;
        const Bytes32 start = Select(reinterpret_cast<Bytes32>(from < last), from, last);
        return RunNibbles{start - 1, rounds, Halved(nonzero), reinterpret_cast<Bytes32>(IsZero(nonzero))};
    }

private:
    // Counts of the cells of the square of half-size h around band row
    // `row`, strip column `column`: [0] the zeros, [g] those below from[g].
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

    // The median lies in group g when exactly g of the thresholds from[1],
    // ..., from[15] have at most `rank` non-zero values below them, that is
    // at most zeros + rank = (cells + zeros) / 2 values in all; the first
    // threshold, 1, below which lie the zeros themselves, always does.
    // Returns twice the number of thresholds that have more (two mask bits
    // a word).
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

    void SetGroups(const NibbleGroups& groups)
    {
        // Mostly a band's strip has the groups of the one before.
        if (groups.from != groups_.from)
            UseGroups(groups);
    }
    // The groups and the look-up tables made from them.
    void UseGroups(const NibbleGroups& groups)
    {
        groups_ = groups;
        for (int g = 0; g < 16; ++g) {
            const int rounds = groups.Rounds(g);
            // The halving covers 2^rounds values from the group's first, or
            // the last 2^rounds values below 256 when that would pass 255:
            // the values below the group count as below the median.
            const int start = std::min<int>(groups.from[g], 256 - (1 << rounds));
            start_[g] = static_cast<std::uint8_t>(start);
            rounds_[g] = static_cast<std::uint8_t>(rounds);
        }
        // For each value, which of the thresholds it lies below (1) or not (0).
        Bytes16 from;
        std::memcpy(&from, groups.from.data(), sizeof from);
        for (int v = 0; v < 256; ++v) {
            const auto value = static_cast<std::uint8_t>(v);
            StoreBytes16(below_[v], reinterpret_cast<Bytes16>(Bytes16{} + value < from) & 1);
        }
    }

    alignas(16) NibbleGroups groups_ = NibbleGroups::Even();
    alignas(16) std::uint8_t start_[16];   // where the halving starts for group g
    alignas(16) std::uint8_t rounds_[16];  // groups_.Rounds(g)
    alignas(16) std::uint8_t below_[256][16];
    alignas(64) std::uint8_t sums_[kRows][kColumns][16];
};

ORBELT_KERNEL_END
