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
// summed afresh when they are too far behind). A column keeps its counts
// as running totals, of the groups up to each group and of a group's bins
// up to each bin, so the window's sums are running totals too: the group,
// then the bin, that hold the median are the number of totals in one
// vector at or below its place. The column histograms go on from one band
// of a strip to the next while the size stays the same.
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
    // A column holds at most 2 * kLargestHalf + 1 values, so a byte holds
    // any running total of them.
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
        // Sixteen columns at a time for the group totals, two a vector.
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
    // for each bit i of `lanes`, into out[i] (kLanes bytes outside this
    // object); the window moves right along the row. One call for a run
    // keeps the window's counts in registers.
    void Medians(int first, std::uint32_t lanes, std::uint8_t* out)
    {
        if (zerosInBand_)
            MediansOf<true>(*this, first, lanes, out);
        else
            MediansOf<false>(*this, first, lanes, out);
    }

private:
    static constexpr int kStale = -1000000;

    // The window's running totals of the groups (coarse[g]: its values in
    // groups 0 .. g), its zeros and its column, while it moves.
    struct Window {
        Counts16 coarse;
        int zeros;
        int column;
    };
    // The running totals of the bins of the group last brought up to date
    // (counts[b]: the window's values of that group in bins 0 .. b) and the
    // column they are counted at, kept in registers while the median stays
    // in that group and put back into Groups when it leaves it (and at the
    // end of a run).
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
        // A column's zeros: the running total of bin 0, the first of all.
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
    // `out` lies outside the histograms `self`, which only `self` reaches
    // here: said so (a restricted reference), the compiler keeps the
    // half-size and the cell count in registers across the stores to `out`
    // and to the groups' bins, where it would otherwise read them again
    // after each (9 % faster at one size alone).
    template <bool kZeros>
    static void MediansOf(ColumnHistogramMedian& __restrict__ self, int first, std::uint32_t lanes, std::uint8_t* out)
    {
        assert(reinterpret_cast<std::uintptr_t>(out + kLanes) <= reinterpret_cast<std::uintptr_t>(&self) ||
               reinterpret_cast<std::uintptr_t>(out) >= reinterpret_cast<std::uintptr_t>(&self + 1));
        Window window{self.windowCoarse_, self.zeros_, self.column_};
        Bins bins;
        assert(first >= window.column);
        if (lanes == FirstLaneBits(kLanes)) {
            // A whole run, as in flat areas: column after column, without
            // looking for the next lane (3-5 % of the time at one size alone,
            // about a fifth while the machine ran at its slower speed).
            self.Slide<kZeros>(window, first);
            out[0] = self.MedianOf<kZeros>(window, bins, self.groups_);
            for (int lane = 1; lane < kLanes; ++lane) {
                self.Step<kZeros>(window);
                out[lane] = self.MedianOf<kZeros>(window, bins, self.groups_);
            }
        } else {
            for (; lanes != 0; lanes &= lanes - 1) {
                const int lane = std::countr_zero(lanes);
                assert(first + lane >= window.column);
                // Mostly the next column: one step, without the loop around it.
                if (first + lane == window.column + 1)
                    self.Step<kZeros>(window);
                else
                    self.Slide<kZeros>(window, first + lane);
                out[lane] = self.MedianOf<kZeros>(window, bins, self.groups_);
            }
        }
        self.PutBack(bins, self.groups_);
        self.Keep(window);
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
        const int group = TotalsAtOrBelow(window.coarse, target);
        assert(group >= 0 && group < 16);
        if (group != bins.group) {
            PutBack(bins, groups);
            bins = Bins{group, groups.column[group], groups.bins[group]};
        }
        UpdateGroup(bins, window.column);
        const int bin = TotalsAtOrBelow(bins.counts, target - LargestTotalAtOrBelow(window.coarse, target));
        assert(bin >= 0 && bin < 16);
        return static_cast<std::uint8_t>(group * 16 + bin);
    }
    // Window totals (at most 441 values) stay within a signed 16-bit compare.
    static_assert((2 * kLargestHalf + 1) * (2 * kLargestHalf + 1) <= INT16_MAX);

    // How many of 16 running totals are at or below place `target`: the
    // index of the count (group or bin) that holds that place.
    static int TotalsAtOrBelow(Counts16 totals, int target)
    {
#if defined(__AVX2__)
        const auto above = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(
            reinterpret_cast<__m256i>(totals), _mm256_set1_epi16(static_cast<std::int16_t>(target)))));
        return std::popcount(~above) / 2;  // two mask bits a total
#else
        int index = 0;
        for (int k = 0; k < 16; ++k)
            index += totals[k] <= target;
        return index;
#endif
    }
    // The largest of 16 running totals at or below place `target` (0 when
    // none is): the running total before the count that holds that place.
    // Taken from the totals in registers, where the total picked by the
    // count's index went through memory (2-6 % faster at one size alone).
    static int LargestTotalAtOrBelow(Counts16 totals, int target)
    {
#if defined(__AVX2__)
        const __m256i all = reinterpret_cast<__m256i>(totals);
        const __m256i kept = _mm256_andnot_si256(
            _mm256_cmpgt_epi16(all, _mm256_set1_epi16(static_cast<std::int16_t>(target))), all);
        const __m128i halves = _mm_max_epu16(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1));
        // The largest of eight is 0xFFFF less the smallest of their complements.
        const __m128i smallest = _mm_minpos_epu16(_mm_xor_si128(halves, _mm_set1_epi16(-1)));
        return 0xFFFF - (_mm_cvtsi128_si32(smallest) & 0xFFFF);
#else
        int largest = 0;
        for (int k = 0; k < 16; ++k)
            if (totals[k] <= target)
                largest = std::max(largest, static_cast<int>(totals[k]));
        return largest;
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

    // Counts one value more (+1) or less (-1) in 16 running totals: every
    // total from `index` on.
    static void CountIn(std::uint8_t* totals, int index, int delta)
    {
        assert(index >= 0 && index < 16);
        const Bytes16 from = LoadBytes16(kFromIndex.of[index]);
        Bytes16 counts = LoadBytes16(totals);
        counts = delta > 0 ? counts + from : counts - from;
        StoreBytes16(totals, counts);
    }
    // Value v counted in or out of column j: its bin among its group's, and its group.
    void CountBin(int j, std::uint8_t v, int delta)
    {
        CountIn(fine_[j] + (v & 0xF0), v & 15, delta);
    }
    void CountGroup(int j, std::uint8_t v, int delta)
    {
        CountIn(coarse_[j], v / 16, delta);
    }
    void Add(int j, std::uint8_t v)
    {
        CountBin(j, v, 1);
        CountGroup(j, v, 1);
    }
    void Remove(int j, std::uint8_t v)
    {
        CountBin(j, v, -1);
        CountGroup(j, v, -1);
    }
    // Remove(j, out) then Add(j, in), for the bins and for the groups. When
    // both values lie in one group the second reads the first one's store.
    void ReplaceBin(int j, std::uint8_t out, std::uint8_t in)
    {
        CountBin(j, out, -1);
        CountBin(j, in, 1);
    }
    void ReplaceGroup(int j, std::uint8_t out, std::uint8_t in)
    {
        CountGroup(j, out, -1);
        CountGroup(j, in, 1);
    }
    // Row i: 1 in bytes i .. 15, 0 before.
    struct FromIndex {
        alignas(16) std::uint8_t of[16][16];
    };
    static constexpr FromIndex kFromIndex = [] {
        FromIndex from{};
        for (int i = 0; i < 16; ++i)
            for (int k = i; k < 16; ++k)
                from.of[i][k] = 1;
        return from;
    }();

#if defined(__AVX2__)
    // ReplaceGroup for columns j .. j + 15: each column's 16 running totals,
    // a vector half, lose one from the leaving value's group on and gain one
    // from the entering value's (a comparison's true is -1).
    void ReplaceGroups16(int j, const std::uint8_t* out, const std::uint8_t* in)
    {
        const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
        const __m256i outGroups = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_broadcastsi128_si256(reinterpret_cast<__m128i>(LoadBytes16(out))), 4), lowNibbles);
        const __m256i inGroups = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_broadcastsi128_si256(reinterpret_cast<__m128i>(LoadBytes16(in))), 4), lowNibbles);
        // Byte k of a column's totals counts the groups up to k: greater than
        // a value's group unless k is below it.
        const __m256i groupOfBytePlusOne = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2,
                                                            3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        // Column 2p into the low half, 2p + 1 into the high half.
        __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1);
        const __m256i nextPair = _mm256_set1_epi8(2);
        static_assert(sizeof(coarse_[0]) == 16, "two columns' counts a vector");
        for (int pair = 0; pair < 8; ++pair) {
            auto* counts = reinterpret_cast<__m256i*>(coarse_[j + 2 * pair]);
            const __m256i leavingHere = _mm256_cmpgt_epi8(groupOfBytePlusOne, _mm256_shuffle_epi8(outGroups, pick));
            const __m256i enteringHere = _mm256_cmpgt_epi8(groupOfBytePlusOne, _mm256_shuffle_epi8(inGroups, pick));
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
    // Column by column, all 256 bins of a column together, each group's 16
    // as running totals (fine_[j][16 g + b]: the column's values of group g
    // in bins 0 .. b; coarse_[j][g]: its values in groups 0 .. g). Moving a
    // column down a row changes two groups' totals, found from the values
    // alone.
    alignas(64) std::uint8_t fine_[kColumns][256];
    alignas(64) std::uint8_t coarse_[kColumns][16];
    Counts16 windowCoarse_{};
    Groups groups_{};
};

ORBELT_KERNEL_END
