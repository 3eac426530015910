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
// summed afresh when they are too far behind). The group, then the bin, that
// hold the median come from running totals of 16 counts in one vector. The
// column histograms go on from one band of a strip to the next while the
// size stays the same.
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <array>
#include <bit>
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

    // Starts the column histograms of half-size `half` at band row 0 of
    // `strip`: carried on from the band above when LeaveBand left them for
    // this band (one row added), else counted afresh (2 * half + 1 rows).
    void StartBand(const Strip& strip, int half)
    {
        assert(half >= 1 && half <= kLargestHalf);
        const bool carried = carried_ && &strip == strip_ && half == half_ && strip.firstRow == carriedRow_ &&
                             strip.firstColumn == carriedColumn_ && strip.columns == carriedColumns_;
        carried_ = false;
        strip_ = &strip;
        half_ = half;
        side_ = 2 * half + 1;
        cells_ = side_ * side_;
        row_ = 0;
        const int columns = strip.columns + 2 * half;
        zerosInBand_ = ZerosInBand(strip, half);
        if (carried) {
            const std::uint8_t* entering = strip.Row(half) - half;
            for (int j = 0; j < columns; ++j)
                Add(j, entering[j]);
            return;
        }
        std::memset(fine_, 0, sizeof(fine_[0]) * columns);
        std::memset(coarse_, 0, sizeof(coarse_[0]) * columns);
        for (int r = -half; r <= half; ++r) {
            const std::uint8_t* values = strip.Row(r) - half;
            for (int j = 0; j < columns; ++j)
                Add(j, values[j]);
        }
    }

    // Once the medians of the band's last row are done, and before the strip
    // is loaded with the band below: takes out the top row of the columns,
    // which that band's strip no longer holds, so that StartBand can carry
    // the histograms on when the band below has the same size and columns.
    void LeaveBand()
    {
        assert(strip_ != nullptr && row_ == strip_->rows - 1);
        // The top row lies in the strip's border; the row the band below
        // adds lies beyond it for the largest size, so it waits for StartBand.
        static_assert(kPad >= kLargestHalf);
        const std::uint8_t* leaving = strip_->Row(row_ - half_) - half_;
        const int columns = strip_->columns + 2 * half_;
        for (int j = 0; j < columns; ++j)
            Remove(j, leaving[j]);
        carried_ = true;
        carriedRow_ = strip_->firstRow + strip_->rows;
        carriedColumn_ = strip_->firstColumn;
        carriedColumns_ = strip_->columns;
    }

    // Nothing left to carry on (a new area, or other rows next).
    void Forget() { carried_ = false; }

    // Moves the column histograms down one row.
    void NextRow()
    {
        const std::uint8_t* leaving = strip_->Row(row_ - half_) - half_;
        const std::uint8_t* entering = strip_->Row(row_ + half_ + 1) - half_;
        const int columns = strip_->columns + 2 * half_;
        int j = 0;
#if defined(__AVX2__)
        // Sixteen columns at a time for the group counts, two a vector.
        for (; j + 16 <= columns; j += 16) {
            for (int k = j; k < j + 16; ++k)
                ReplaceBin(k, leaving[k], entering[k]);
            ReplaceGroups16(j, leaving + j, entering + j);
        }
#endif
        for (; j < columns; ++j) {
            ReplaceBin(j, leaving[j], entering[j]);
            ReplaceGroup(j, leaving[j], entering[j]);
        }
        ++row_;
    }

    // Puts the window at column 0 of the current row.
    void StartRow()
    {
        const Window window = WindowAt(0);
        Keep(window);
        for (int& column : groups_.column)
            column = kStale;
    }

    // The medians of the windows at columns first + i of the current row,
    // for each bit i of `lanes`, into out[i]; the window moves right along
    // the row. One call for a run keeps the window's counts in registers.
    void Medians(int first, std::uint32_t lanes, std::uint8_t* out)
    {
        if (zerosInBand_)
            MediansOf<true>(first, lanes, out);
        else
            MediansOf<false>(first, lanes, out);
    }

private:
    static constexpr int kStale = -1000000;

    // The window's group totals, zeros and column, while it moves.
    struct Window {
        Counts16 coarse;
        int zeros;
        int column;
    };
    // The bins of the group last brought up to date and the column they are
    // counted at, kept in registers while the median stays in that group and
    // put back into Groups when it leaves it (and at the end of a run).
    struct Bins {
        int group = -1;
        int column = kStale;
        Counts16 counts{};
    };
    // The window's bins of each group, as of the column where each was last
    // brought up to date.
    struct Groups {
        Counts16 bins[16];
        int column[16];
    };

    Window WindowAt(int column) const
    {
        Window window{Counts16{}, 0, column};
        for (int j = column - half_; j <= column + half_; ++j) {
            window.coarse += LoadWidened(Coarse(j));
            window.zeros += Fine(j, 0)[0];
        }
        return window;
    }
    // Moves the window one column to the right, counting its zeros if
    // there may be any.
    template <bool kZeros = true>
    void Step(Window& window) const
    {
        ++window.column;
        const int entering = window.column + half_, leaving = window.column - half_ - 1;
        window.coarse += LoadWidened(Coarse(entering)) - LoadWidened(Coarse(leaving));
        if (kZeros)
            window.zeros += Fine(entering, 0)[0] - Fine(leaving, 0)[0];
    }
    template <bool kZeros = true>
    void Slide(Window& window, int column) const
    {
        while (window.column < column)
            Step<kZeros>(window);
    }

    // Whether any of the cells the band's column histograms take in is 0.
    static bool ZerosInBand(const Strip& strip, int half)
    {
        const int width = strip.columns + 2 * half;
        Bytes32 zeros{};
        bool scalarZero = false;
        for (int r = -half; r < strip.rows + half; ++r) {
            const std::uint8_t* cells = strip.Row(r) - half;
            int j = 0;
            for (; j + kLanes <= width; j += kLanes)
                zeros |= reinterpret_cast<Bytes32>(LoadBytes(cells + j) == 0);
            for (; j < width; ++j)
                scalarZero |= cells[j] == 0;
        }
        return scalarZero || LanesOf(zeros) != 0;
    }
    void Keep(const Window& window)
    {
        windowCoarse_ = window.coarse;
        zeros_ = window.zeros;
        column_ = window.column;
    }

    // Medians for windows that may hold zeros (kZeros), or that hold none.
    template <bool kZeros>
    void MediansOf(int first, std::uint32_t lanes, std::uint8_t* out)
    {
        Window window{windowCoarse_, zeros_, column_};
        Bins bins;
        for (; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            assert(first + lane >= window.column);
            // Mostly the next column: one step, without the loop around it.
            if (first + lane == window.column + 1)
                Step<kZeros>(window);
            else
                Slide<kZeros>(window, first + lane);
            out[lane] = MedianOf<kZeros>(window, bins, groups_);
        }
        PutBack(bins, groups_);
        Keep(window);
    }

    template <bool kZeros = true>
    std::uint8_t MedianOf(const Window& window, Bins& bins, Groups& groups)
    {
        assert(kZeros || window.zeros == 0);
        const int nonzero = cells_ - window.zeros;
        if (kZeros && nonzero == 0)
            return 0;
        // The median's place among all the window's values, the zeros (in
        // bin 0 of group 0) first.
        const int target = window.zeros + nonzero / 2;
        const Split group = SplitAt(window.coarse, target);
        assert(group.index >= 0 && group.index < 16);
        if (group.index != bins.group) {
            PutBack(bins, groups);
            bins = Bins{group.index, groups.column[group.index], groups.bins[group.index]};
        }
        UpdateGroup(bins, window.column);
        const Split bin = SplitAt(bins.counts, target - group.below);
        assert(bin.index >= 0 && bin.index < 16);
        return static_cast<std::uint8_t>(group.index * 16 + bin.index);
    }
    // Window counts (at most 441 values) and their running totals stay
    // within a signed 16-bit compare.
    static_assert((2 * kLargestHalf + 1) * (2 * kLargestHalf + 1) <= INT16_MAX);

    // How many of 16 counts lie wholly at or below place `target` of their
    // running total, and how many values those hold: the bin (or group)
    // holding that place, and the values before it.
    struct Split {
        int index;
        int below;
    };
    static Split SplitAt(Counts16 counts, int target)
    {
#if defined(__AVX2__)
        __m256i running = reinterpret_cast<__m256i>(counts);
        running = _mm256_add_epi16(running, _mm256_slli_si256(running, 2));
        running = _mm256_add_epi16(running, _mm256_slli_si256(running, 4));
        running = _mm256_add_epi16(running, _mm256_slli_si256(running, 8));
        // The lower eight's total carried into the upper eight.
        const __m256i lowerTotal = _mm256_shuffle_epi8(_mm256_permute2x128_si256(running, running, 0x08),
                                                       _mm256_set1_epi16(0x0F0E));
        running = _mm256_add_epi16(running, lowerTotal);
        const auto within = static_cast<std::uint32_t>(
            ~_mm256_movemask_epi8(_mm256_cmpgt_epi16(running, _mm256_set1_epi16(static_cast<std::int16_t>(target)))));
        const int index = std::popcount(within) / 2;  // two mask bits per count
        // The totals before each count; the place lies within the 16.
        assert(index < 16);
        alignas(32) std::uint16_t before[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(before),
                           _mm256_sub_epi16(running, reinterpret_cast<__m256i>(counts)));
        return Split{index, before[index]};
#else
        Split split{0, 0};
        int running = 0;
        for (int k = 0; k < 16; ++k) {
            running += counts[k];
            const bool within = running <= target;
            split.index += within;
            split.below = within ? running : split.below;
        }
        return split;
#endif
    }

    // The 16 bins of `group` of a column histogram.
    const std::uint8_t* Fine(int column, int group) const
    {
        return fine_[column + half_] + 16 * group;
    }
    const std::uint8_t* Coarse(int column) const
    {
        return coarse_[column + half_];
    }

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
    // Remove(j, out) then Add(j, in), for the bins and for the groups, with
    // both counts read before either is stored: when the two values share a
    // bin (or a group) the second store, one less the one taken off, leaves
    // the count as it was, and no column waits for its own store to come back.
    static void ReplaceCount(std::uint8_t& outCount, std::uint8_t& inCount, bool same)
    {
        const std::uint8_t outBefore = outCount, inBefore = inCount;
        outCount = static_cast<std::uint8_t>(outBefore - 1);
        inCount = static_cast<std::uint8_t>(inBefore + 1 - same);
    }
    void ReplaceBin(int j, std::uint8_t out, std::uint8_t in)
    {
        ReplaceCount(fine_[j][out], fine_[j][in], out == in);
    }
    void ReplaceGroup(int j, std::uint8_t out, std::uint8_t in)
    {
        ReplaceCount(coarse_[j][out / 16], coarse_[j][in / 16], out / 16 == in / 16);
    }

#if defined(__AVX2__)
    // ReplaceGroup for columns j .. j + 15: each column's 16 counts, a vector
    // half, lose one at the leaving value's group and gain one at the
    // entering value's (a comparison's true is -1).
    void ReplaceGroups16(int j, const std::uint8_t* out, const std::uint8_t* in)
    {
        const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
        const __m256i outGroups = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_broadcastsi128_si256(reinterpret_cast<__m128i>(LoadBytes16(out))), 4), lowNibbles);
        const __m256i inGroups = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_broadcastsi128_si256(reinterpret_cast<__m128i>(LoadBytes16(in))), 4), lowNibbles);
        const __m256i groupOfByte = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3,
                                                     4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        // Column 2p into the low half, 2p + 1 into the high half.
        __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1);
        const __m256i nextPair = _mm256_set1_epi8(2);
        static_assert(sizeof(coarse_[0]) == 16, "two columns' counts a vector");
        for (int pair = 0; pair < 8; ++pair) {
            auto* counts = reinterpret_cast<__m256i*>(coarse_[j + 2 * pair]);
            const __m256i leavingHere = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(outGroups, pick), groupOfByte);
            const __m256i enteringHere = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(inGroups, pick), groupOfByte);
            _mm256_storeu_si256(
                counts, _mm256_sub_epi8(_mm256_add_epi8(_mm256_loadu_si256(counts), leavingHere), enteringHere));
            pick = _mm256_add_epi8(pick, nextPair);
        }
    }
#endif

    static void PutBack(const Bins& bins, Groups& groups)
    {
        if (bins.group < 0)
            return;
        groups.bins[bins.group] = bins.counts;
        groups.column[bins.group] = bins.column;
    }

    // Brings the window's bins of one group up to date at `column`, from
    // the column they were counted at.
    void UpdateGroup(Bins& bins, int column) const
    {
        const int group = bins.group;
        const int behind = column - bins.column;
        if (behind == 1) {
            // Mostly the median stays in its group from one pixel to the next.
            bins.counts += LoadWidened(Fine(column + half_, group)) - LoadWidened(Fine(column - half_ - 1, group));
        } else if (2 * behind > side_) {
            Counts16 sum{};
            for (int j = column - half_; j <= column + half_; ++j)
                sum += LoadWidened(Fine(j, group));
            bins.counts = sum;
        } else {
            for (int q = bins.column + 1; q <= column; ++q)
                bins.counts += LoadWidened(Fine(q + half_, group)) - LoadWidened(Fine(q - half_ - 1, group));
        }
        bins.column = column;
    }

    const Strip* strip_ = nullptr;
    int half_ = kLargestHalf;
    int side_ = 0;
    int cells_ = 0;
    int row_ = 0;
    int column_ = 0;
    // What LeaveBand left the histograms for: the band starting at picture
    // row carriedRow_ of the strip of the same columns.
    bool carried_ = false;
    int carriedRow_ = 0;
    int carriedColumn_ = 0;
    int carriedColumns_ = 0;
    int zeros_ = 0;
    bool zerosInBand_ = true;  // else every window's zeros stay at 0
    // Column by column, all 256 bins of a column together: moving a column
    // down a row touches two of its bins, found from the values alone.
    alignas(64) std::uint8_t fine_[kColumns][256];
    alignas(64) std::uint8_t coarse_[kColumns][16];
    Counts16 windowCoarse_{};
    Groups groups_{};
};

ORBELT_KERNEL_END
