// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The median of the non-zero values of one square size along whole rows of
// a strip, in constant time per pixel: for the size that many pixels of a
// band share, above all the 21 x 21 square that flat and gently textured
// areas grow to.
//
// Every column keeps a histogram of its values in rows r - h .. r + h,
// moved down one row with one removal and one addition. The window's
// histogram is the sum of 2h + 1 column histograms; it moves right by
// adding the column entering and subtracting the column leaving. Bins are
// in 16 groups of 16: the group totals move every pixel, a group's bins only
// when the median falls into it, catching up on the columns they missed (or
// summed afresh when they are too far behind).
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/kernel/Strip.h"
#include "engine/kernel/Vectors.h"

ORBELT_KERNEL_BEGIN

class ColumnHistogramMedian {
public:
    static constexpr int kColumns = kStripColumns + 2 * kLargestHalf;
    // A column holds at most 2 * kLargestHalf + 1 values, so a byte counts them.
    static_assert(2 * kLargestHalf + 1 < 256);

    // Starts the column histograms of half-size `half` at band row 0 of `strip`.
    void StartBand(const Strip& strip, int half)
    {
        assert(half >= 1 && half <= kLargestHalf);
        strip_ = &strip;
        half_ = half;
        side_ = 2 * half + 1;
        cells_ = side_ * side_;
        const int columns = strip.columns + 2 * half;
        std::memset(fine_, 0, sizeof(fine_[0]) * columns);
        std::memset(coarse_, 0, sizeof(coarse_[0]) * columns);
        for (int r = -half; r <= half; ++r) {
            const std::uint8_t* values = strip.Row(r) - half;
            for (int j = 0; j < columns; ++j)
                Add(j, values[j]);
        }
        row_ = 0;
    }

    // Moves the column histograms down one row.
    void NextRow()
    {
        const std::uint8_t* leaving = strip_->Row(row_ - half_) - half_;
        const std::uint8_t* entering = strip_->Row(row_ + half_ + 1) - half_;
        const int columns = strip_->columns + 2 * half_;
        for (int j = 0; j < columns; ++j) {
            Remove(j, leaving[j]);
            Add(j, entering[j]);
        }
        ++row_;
    }

    int Row() const { return row_; }
    int Half() const { return half_; }

    // Puts the window at column 0 of the current row.
    void StartRow()
    {
        Counts16 sum{};
        zeros_ = 0;
        for (int j = -half_; j <= half_; ++j) {
            sum += LoadWidened(Coarse(j));
            zeros_ += Fine(j)[0];
        }
        StoreCounts(windowCoarse_.data(), sum);
        for (int& column : groupColumn_)
            column = kStale;
        column_ = 0;
    }

    // Moves the window one column to the right.
    void NextColumn()
    {
        ++column_;
        StoreCounts(windowCoarse_.data(), LoadCounts(windowCoarse_.data()) + LoadWidened(Coarse(column_ + half_)) -
                                              LoadWidened(Coarse(column_ - half_ - 1)));
        zeros_ += Fine(column_ + half_)[0] - Fine(column_ - half_ - 1)[0];
    }

    // Moves the window right to `column` of the current row.
    void MoveTo(int column)
    {
        assert(column >= column_);
        while (column_ < column)
            NextColumn();
    }

    // The median of the non-zero values of the window at the current column.
    std::uint8_t Median()
    {
        const int nonzero = cells_ - zeros_;
        if (nonzero == 0)
            return 0;
        const int rank = nonzero / 2;
        // Neighbouring medians lie close, so each walk starts from the end
        // nearer the last median (of the groups, then of the group's bins)
        // and stays short and well predicted. The zeros sit in group 0;
        // counting from below them leaves them out.
        int group, below;
        if (lastGroup_ < 8) {
            below = -zeros_;
            group = 0;
            while (below + windowCoarse_[group] <= rank)
                below += windowCoarse_[group++];
        } else {
            int upTo = nonzero;  // the non-zero values in groups 0 .. group
            group = 15;
            while (upTo - windowCoarse_[group] > rank)
                upTo -= windowCoarse_[group--];
            below = upTo - windowCoarse_[group];
        }
        assert(group >= 0 && group < 16);
        lastGroup_ = group;
        const std::uint16_t* bins = UpdatedGroup(group);
        int bin;
        if (2 * (rank - below) < windowCoarse_[group]) {
            bin = 0;
            while (below + bins[bin] <= rank)
                below += bins[bin++];
        } else {
            int upTo = below + windowCoarse_[group];  // the non-zero values up to the group's end
            bin = 15;
            while (upTo - bins[bin] > rank)
                upTo -= bins[bin--];
        }
        assert(bin >= 0 && bin < 16);
        return static_cast<std::uint8_t>(group * 16 + bin);
    }

private:
    static constexpr int kStale = -1000000;

    const std::uint8_t* Fine(int column) const { return fine_[column + half_]; }
    const std::uint8_t* Coarse(int column) const { return coarse_[column + half_]; }

    void Add(int j, std::uint8_t v)
    {
        ++fine_[j][v];
        ++coarse_[j][v / 16];
    }
    void Remove(int j, std::uint8_t v)
    {
        --fine_[j][v];
        --coarse_[j][v / 16];
    }

    // The window's 16 bins of `group` at the current column.
    const std::uint16_t* UpdatedGroup(int group)
    {
        std::uint16_t* bins = windowFine_[group].data();
        const int behind = column_ - groupColumn_[group];
        const int offset = group * 16;
        Counts16 sum;
        if (2 * behind > side_) {
            sum = Counts16{};
            for (int j = column_ - half_; j <= column_ + half_; ++j)
                sum += LoadWidened(Fine(j) + offset);
        } else {
            sum = LoadCounts(bins);
            for (int q = groupColumn_[group] + 1; q <= column_; ++q)
                sum += LoadWidened(Fine(q + half_) + offset) - LoadWidened(Fine(q - half_ - 1) + offset);
        }
        StoreCounts(bins, sum);
        groupColumn_[group] = column_;
        return bins;
    }

    const Strip* strip_ = nullptr;
    int half_ = kLargestHalf;
    int side_ = 0;
    int cells_ = 0;
    int row_ = 0;
    int column_ = 0;
    int zeros_ = 0;
    alignas(64) std::uint8_t fine_[kColumns][256];
    alignas(64) std::uint8_t coarse_[kColumns][16];
    std::array<std::uint16_t, 16> windowCoarse_{};
    std::array<std::array<std::uint16_t, 16>, 16> windowFine_{};
    std::array<int, 16> groupColumn_{};
    int lastGroup_ = 0;
};

ORBELT_KERNEL_END
