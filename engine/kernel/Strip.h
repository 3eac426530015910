// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every median method reads: one strip of one band of the picture,
// with a zero border, and the final window half-size of each of its pixels.
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/kernel/Limits.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

struct Strip {
    // Rows firstRow - kPad .. firstRow + rows + kPad - 1 and columns
    // firstColumn - kPad .. firstColumn + columns + kPad - 1 of the picture,
    // 0 outside it; a few bytes more to the right for whole-vector reads.
    alignas(64) std::uint8_t padded[kPaddedRows * kPaddedStride];
    // The same cells as RankValues (see Vectors.h), for the methods that
    // count them: set by RankCells.
    alignas(64) std::int8_t ranked[kPaddedRows * kPaddedStride];
    // Final half-size of every pixel, row by row; kLanes bytes to spare.
    alignas(64) std::uint8_t half[kBandRows][kStripColumns + kLanes];
    int firstRow = 0;
    int firstColumn = 0;
    int rows = 0;
    int columns = 0;

    // Column 0 of the strip in band row `row` (-kPad .. rows + kPad - 1).
    const std::uint8_t* Row(int row) const
    {
        assert(row >= -kPad && row < rows + kPad);
        return padded + (row + kPad) * kPaddedStride + kPad;
    }
    std::uint8_t* Row(int row) { return const_cast<std::uint8_t*>(static_cast<const Strip&>(*this).Row(row)); }
    const std::int8_t* RankedRow(int row) const
    {
        assert(row >= -kPad && row < rows + kPad);
        return ranked + (row + kPad) * kPaddedStride + kPad;
    }

    // Sets `ranked` from `padded`.
    void RankCells()
    {
        std::size_t i = 0;
        for (; i + kLanes <= sizeof ranked; i += kLanes) {
            const Signed32 value = RankValue(LoadBytes(padded + i));
            std::memcpy(ranked + i, &value, sizeof value);
        }
        for (; i < sizeof ranked; ++i)
            ranked[i] = static_cast<std::int8_t>((padded[i] - 1) ^ 0x80);
    }
};

// A run of up to kLanes neighbouring pixels of one band row, and which of
// them a method is to serve: bit i stands for column first + i.
struct Run {
    int row;
    int first;
    std::uint32_t lanes;
};

ORBELT_KERNEL_END
