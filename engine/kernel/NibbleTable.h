// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A summed-area table of a strip's cells below sixteen thresholds (1, 16,
// 32, ..., 240): for any square window, four look-ups give how many of its
// cells are 0 and how many lie below each multiple of 16, and so the top
// four bits of its median. Counts are kept modulo 2^16, which the
// differences of a window never exceed. Internal to the fast kernel.

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/kernel/Isa.h"
#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

class NibbleTable {
public:
    static constexpr int kRows = kPaddedRows + 1;
    static constexpr int kColumns = kStripColumns + 2 * kPad + 1;
    static_assert(kLargestHalf <= kPad, "every window lies inside the table");

    // Over the strip's rows and columns and their borders.
    void Build(const Strip& strip)
    {
        // Compared as signed words, which the vector units compare at once.
        using Signed16 = std::int16_t __attribute__((vector_size(32)));
        const Signed16 thresholds = {1, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240};
        const int rows = strip.rows + 2 * kPad, columns = strip.columns + 2 * kPad;
        std::memset(sums_[0], 0, sizeof(sums_[0][0]) * (columns + 1));
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* line = strip.padded + i * kPaddedStride;
            std::memset(sums_[i + 1][0], 0, sizeof(sums_[0][0]));
            Counts16 along{};
            for (int j = 0; j < columns; ++j) {
                along -= reinterpret_cast<Counts16>((Signed16{} + line[j]) < thresholds);  // true is -1
                StoreCounts(sums_[i + 1][j + 1], LoadCounts(sums_[i][j + 1]) + along);
            }
        }
    }

    // Counts of the cells of the square of half-size h around band row
    // `row`, strip column `column`: [0] the zeros, [b] those below 16 b.
    Counts16 Window(int row, int column, int h) const
    {
        assert(h >= 0 && h <= kPad);
        const int top = row - h + kPad, bottom = row + h + 1 + kPad;
        const int left = column - h + kPad, right = column + h + 1 + kPad;
        return LoadCounts(sums_[bottom][right]) - LoadCounts(sums_[top][right]) - LoadCounts(sums_[bottom][left]) +
               LoadCounts(sums_[top][left]);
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
        const int nonzero = (2 * h + 1) * (2 * h + 1) - zeros;
        const int rank = nonzero / 2;
        // The median lies in group g when exactly g of the thresholds 16,
        // 32, ..., 240 have at most `rank` non-zero values below them; the
        // first threshold, the zeros themselves, always does.
        const auto within = counts <= static_cast<std::uint16_t>(rank + zeros);  // 16-bit lanes: -1 or 0
        // Two bytes of all ones for each threshold within.
        Bytes32 bytes;
        std::memcpy(&bytes, &within, sizeof bytes);
        const int group = std::popcount(LanesOf(bytes)) / 2 - 1;
        return Nibble{group, rank, nonzero == 0};
    }

private:
    alignas(64) std::uint16_t sums_[kRows][kColumns][16];
};

ORBELT_KERNEL_END
