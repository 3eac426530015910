// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The median of one square window at a time, for pixels whose neighbours in
// the run have other sizes: the window's rows are loaded into whole vectors,
// taken less one so that a 0 wraps round to 255 and is never counted, and
// the median is found by halving within the group of values the nibble
// table leaves (without it, between the window's smallest non-zero and its
// largest value), kLanes cells compared at once. The size is fixed at
// compile time, so that loading and counting are straight-line code. Serves
// squares of every half-size from 1.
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

// The sum of a vector's bytes, each at most kMostSummedByte.
inline constexpr int kMostSummedByte = 63;
inline int SumOfBytes(Bytes32 v)
{
#if defined(__AVX2__)
    const __m256i sums = _mm256_sad_epu8(reinterpret_cast<__m256i>(v), _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<int>(_mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1));
#else
    std::uint64_t words[kLanes / 8];
    std::memcpy(words, &v, sizeof words);
    // Four words' bytes add up within a byte, as no byte exceeds kMostSummedByte.
    static_assert(kMostSummedByte * (kLanes / 8) < 256);
    std::uint64_t bytes = 0;
    for (std::uint64_t word : words)
        bytes += word;
    const std::uint64_t pairs = (bytes & 0x00FF00FF00FF00FFull) + ((bytes >> 8) & 0x00FF00FF00FF00FFull);
    return static_cast<int>((pairs * 0x0001000100010001ull) >> 48);
#endif
}

// The window's cells in whole vectors, each row of the window at the start
// of its own half (windows up to 16 wide: two rows a vector) or vector,
// loaded straight from the strip's rows; the lanes beyond the window's width
// hold a 0, which is never counted.
template <int kHalf>
struct SearchedWindow {
    static constexpr int kSide = 2 * kHalf + 1;
    static constexpr int kRowsPerVector = kSide <= kLanes / 2 ? 2 : 1;
    static constexpr int kRowLanes = kLanes / kRowsPerVector;
    static constexpr int kVectors = (kSide + kRowsPerVector - 1) / kRowsPerVector;
    static_assert(kSide <= kRowLanes);
    // Each lane counts at most one cell a vector.
    static_assert(kVectors <= kMostSummedByte);

    Bytes32 cells[kVectors];

    SearchedWindow(const Strip& strip, int row, int column)
    {
        Bytes32 inside;
        for (int lane = 0; lane < kLanes; ++lane)
            inside[lane] = lane % kRowLanes < kSide ? 0xFF : 0;
        for (int i = 0; i < kVectors; ++i) {
            const int top = row - kHalf + i * kRowsPerVector;
            const std::uint8_t* line = strip.Row(top) + column - kHalf;
            if constexpr (kRowsPerVector == 2) {
                // An odd last row leaves the vector's second half empty.
                const bool second = top + 1 <= row + kHalf;
                const Bytes16 upper = LoadBytes16(line);
                const Bytes16 lower = second ? LoadBytes16(line + kPaddedStride) : Bytes16{};
                cells[i] = __builtin_shufflevector(upper, lower, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31) &
                           inside;
            } else {
                cells[i] = LoadBytes(line) & inside;
            }
        }
    }

    // How many of the cells hold a value in 1 .. m.
    int ValuesUpTo(int m, const Signed32* ranked) const
    {
        const Signed32 limit = UpToLimit(Bytes32{} + static_cast<std::uint8_t>(m));
        Bytes32 count{};
        for (int i = 0; i < kVectors; ++i)
            count -= reinterpret_cast<Bytes32>(ranked[i] < limit);  // a true lane is all ones: -1
        return SumOfBytes(count);
    }
};

// `nibble`, when given, bounds the median to its group of values and gives
// its rank.
template <int kHalf>
std::uint8_t SearchedSquareMedian(const Strip& strip, int row, int column, const NibbleTable* nibbles)
{
    static_assert(kHalf >= 1 && kHalf <= kLargestHalf);
    using Window = SearchedWindow<kHalf>;
    const Window window(strip, row, column);
    Signed32 ranked[Window::kVectors];
    for (int i = 0; i < Window::kVectors; ++i)
        ranked[i] = RankValue(window.cells[i]);
    if (nibbles) {
        // The median is start + t for the smallest t whose count of values
        // up to it exceeds the rank: one step for each round the group
        // takes, each without a branch, whose outcome no predictor could
        // guess.
        const NibbleTable::Nibble nibble = nibbles->MedianNibble(row, column, kHalf);
        const int base = nibble.start;
        int t = 0;
        for (int bit = nibble.rounds == 0 ? 0 : 1 << (nibble.rounds - 1); bit >= 1; bit >>= 1)
            t += bit * static_cast<int>(window.ValuesUpTo(base + t + bit - 1, ranked) <= nibble.rank);
        return nibble.none ? 0 : static_cast<std::uint8_t>(base + t);
    }
    const int nonzero = window.ValuesUpTo(255, ranked);
    if (nonzero == 0)
        return 0;
    const int rank = nonzero / 2;
    Bytes32 lessOne = Bytes32{} + 255, most{};
    for (const Bytes32& bytes : window.cells) {
        const Bytes32 less = bytes - 1;
        lessOne = lessOne < less ? lessOne : less;
        most = most > bytes ? most : bytes;
    }
    int low = 256 - LargestByte(~lessOne);  // the smallest of lessOne, plus one
    int high = LargestByte(most);
    while (low < high) {
        const int middle = (low + high) / 2;
        if (window.ValuesUpTo(middle, ranked) > rank)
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
