// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The median of one square window at a time, for pixels whose neighbours in
// the run have other sizes: the window's cells are gathered into whole
// vectors, taken less one so that a 0 wraps round to 255 and is never
// counted, and the median is found by halving between the window's
// smallest non-zero and its largest value, kLanes cells compared at once.
// The size is fixed at compile time, so that gathering and counting are
// straight-line code. Serves squares of every half-size from 1.
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/kernel/NibbleTable.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

// The smallest byte of a vector.
inline std::uint8_t SmallestByte(Bytes32 v)
{
    std::uint8_t least = 255;
    for (int i = 0; i < kLanes; ++i)
        least = v[i] < least ? v[i] : least;
    return least;
}

// `nibble`, when given, bounds the median to [16 g, 16 g + 15] for its group g.
template <int kHalf>
std::uint8_t SearchedSquareMedian(const Strip& strip, int row, int column, const NibbleTable* nibbles)
{
    static_assert(kHalf >= 1 && kHalf <= kLargestHalf);
    constexpr int kSide = 2 * kHalf + 1;
    constexpr int kVectors = (kSide * kSide + kLanes - 1) / kLanes;
    // Each lane counts at most kVectors cells, so the sum of a vector's
    // bytes fits a 16-bit word.
    static_assert(kVectors * kLanes < 65536);
    std::uint8_t cells[kLanes * kVectors];
    std::memset(cells + kLanes * (kVectors - 1), 0, kLanes);  // zeros past the window: never counted
    for (int r = 0; r < kSide; ++r)
        std::memcpy(cells + r * kSide, strip.Row(row - kHalf + r) + column - kHalf, kSide);
    Signed32 v[kVectors];
    Bytes32 lessOne = Bytes32{} + 255, most{};
    for (int i = 0; i < kVectors; ++i) {
        const Bytes32 bytes = LoadBytes(cells + kLanes * i);
        const Bytes32 less = bytes - 1;
        lessOne = lessOne < less ? lessOne : less;
        most = most > bytes ? most : bytes;
        v[i] = RankValue(bytes);
    }
    auto valuesUpTo = [&](int m) {
        const Signed32 limit = UpToLimit(Bytes32{} + static_cast<std::uint8_t>(m));
        Bytes32 count{};
        for (int i = 0; i < kVectors; ++i)
            count -= reinterpret_cast<Bytes32>(v[i] < limit);  // a true lane is all ones: -1

        std::uint64_t words[kLanes / 8];
        std::memcpy(words, &count, sizeof words);
        // Every byte is at most kVectors (14), so four words' bytes add up within a byte.
        static_assert(kVectors * (kLanes / 8) < 256);
        std::uint64_t bytes = 0;
        for (std::uint64_t word : words)
            bytes += word;
        const std::uint64_t pairs = (bytes & 0x00FF00FF00FF00FFull) + ((bytes >> 8) & 0x00FF00FF00FF00FFull);
        return static_cast<int>((pairs * 0x0001000100010001ull) >> 48);
    };
    const int nonzero = valuesUpTo(255);
    if (nonzero == 0)
        return 0;
    const int rank = nonzero / 2;
    int low = SmallestByte(lessOne) + 1;
    int high = 255 - SmallestByte(~most);
    if (nibbles) {
        const int group = nibbles->MedianNibble(row, column, kHalf).group;
        low = low > 16 * group ? low : 16 * group;
        high = high < 16 * group + 15 ? high : 16 * group + 15;
    }
    while (low < high) {
        const int middle = (low + high) / 2;
        if (valuesUpTo(middle) > rank)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<std::uint8_t>(low);
}

inline std::uint8_t SearchedSquareMedian(const Strip& strip, int row, int column, int h, const NibbleTable* nibbles)
{
    switch (h) {
    case 1: return SearchedSquareMedian<1>(strip, row, column, nibbles);
    case 2: return SearchedSquareMedian<2>(strip, row, column, nibbles);
    case 3: return SearchedSquareMedian<3>(strip, row, column, nibbles);
    case 4: return SearchedSquareMedian<4>(strip, row, column, nibbles);
    case 5: return SearchedSquareMedian<5>(strip, row, column, nibbles);
    case 6: return SearchedSquareMedian<6>(strip, row, column, nibbles);
    case 7: return SearchedSquareMedian<7>(strip, row, column, nibbles);
    case 8: return SearchedSquareMedian<8>(strip, row, column, nibbles);
    case 9: return SearchedSquareMedian<9>(strip, row, column, nibbles);
    default: assert(h == kLargestHalf); return SearchedSquareMedian<kLargestHalf>(strip, row, column, nibbles);
    }
}

// Writes the medians of the run's lanes, each searched on its own, to
// out[lane]; `nibbles` (built for the strip, or null) narrows each search.
inline void SearchMedians(const Strip& strip, const Run& run, const NibbleTable* nibbles, std::uint8_t* out)
{
    for (std::uint32_t lanes = run.lanes; lanes != 0; lanes &= lanes - 1) {
        const int lane = std::countr_zero(lanes);
        out[lane] = SearchedSquareMedian(strip, run.row, run.first + lane, strip.half[run.row][run.first + lane],
                                         nibbles);
    }
}

ORBELT_KERNEL_END
