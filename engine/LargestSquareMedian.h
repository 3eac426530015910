#pragma once

// The median of the non-zero values of the 21 x 21 square around each pixel
// of a row, in constant time per pixel: the window used for most pixels of
// a photograph, because flat and gently textured areas grow to it.
//
// Every column keeps a histogram of its 21 values (rows r - 10 .. r + 10),
// moved down one row with one removal and one addition. The window's
// histogram is the sum of 21 column histograms; it moves right by adding
// the column entering and subtracting the column leaving. Bins are in 16
// groups of 16: the group totals move every pixel, a group's bins only when
// the median falls into it, catching up on the columns they missed (or
// summed afresh when they are too far behind).
//
// Internal to the fast kernel.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orbelt::kernel {

// Sixteen bins at once: 16 byte counts of a column, 16 wider counts of the
// window. The compiler turns these into vector instructions.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Counts16 = std::uint16_t __attribute__((vector_size(32)));

inline Counts16 LoadWidened(const std::uint8_t* p)
{
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return __builtin_convertvector(bytes, Counts16);
}
inline Counts16 LoadCounts(const std::uint16_t* p)
{
    Counts16 counts;
    std::memcpy(&counts, p, sizeof counts);
    return counts;
}
inline void StoreCounts(std::uint16_t* p, Counts16 counts)
{
    std::memcpy(p, &counts, sizeof counts);
}

class LargestSquareMedian {
public:
    static constexpr int kHalf = 10;
    static constexpr int kSide = 2 * kHalf + 1;
    static constexpr int kCells = kSide * kSide;

    // `rowAt(r)` gives row r of a zero-bordered image: valid for columns
    // -kHalf .. width + kHalf - 1, and for every row the band's windows
    // reach. Starts the column histograms at `row`.
    template <class RowAt>
    void StartBand(int width, int row, RowAt rowAt)
    {
        width_ = width;
        const std::size_t columns = static_cast<std::size_t>(width) + 2 * kHalf;
        fine_.assign(columns * 256, 0);
        coarse_.assign(columns * 16, 0);
        for (int r = row - kHalf; r <= row + kHalf; ++r) {
            const std::uint8_t* values = rowAt(r) - kHalf;
            for (std::size_t j = 0; j < columns; ++j)
                AddToColumn(j, values[j]);
        }
        row_ = row;
    }

    // Moves the column histograms down to `row` (one row further).
    template <class RowAt>
    void NextRow(RowAt rowAt)
    {
        const std::uint8_t* leaving = rowAt(row_ - kHalf) - kHalf;
        const std::uint8_t* entering = rowAt(row_ + kHalf + 1) - kHalf;
        const std::size_t columns = static_cast<std::size_t>(width_) + 2 * kHalf;
        for (std::size_t j = 0; j < columns; ++j) {
            RemoveFromColumn(j, leaving[j]);
            AddToColumn(j, entering[j]);
        }
        ++row_;
    }

    // Puts the window at column 0 of the current row.
    void StartRow()
    {
        Counts16 sum{};
        zeros_ = 0;
        for (int j = -kHalf; j <= kHalf; ++j) {
            sum += LoadWidened(Coarse(j));
            zeros_ += Fine(j)[0];
        }
        StoreCounts(windowCoarse_.data(), sum);
        for (int& column : groupColumn_)
            column = kStale;
        column_ = 0;
    }

    // Moves the window one column to the right; call once per column.
    void NextColumn()
    {
        ++column_;
        StoreCounts(windowCoarse_.data(), LoadCounts(windowCoarse_.data()) + LoadWidened(Coarse(column_ + kHalf)) -
                                              LoadWidened(Coarse(column_ - kHalf - 1)));
        zeros_ += Fine(column_ + kHalf)[0] - Fine(column_ - kHalf - 1)[0];
    }

    // The median of the non-zero values of the window at the current column:
    // the value at position count / 2 of them sorted, or 0 when there are none.
    std::uint8_t Median()
    {
        const int nonzero = kCells - zeros_;
        if (nonzero == 0)
            return 0;
        const int rank = nonzero / 2;
        // The zeros sit in group 0; starting the count below them leaves them out.
        int below = -zeros_;
        int group = 0;
        while (below + windowCoarse_[group] <= rank)
            below += windowCoarse_[group++];
        const std::uint16_t* bins = UpdatedGroup(group);
        int bin = 0;
        while (below + bins[bin] <= rank)
            below += bins[bin++];
        return static_cast<std::uint8_t>(group * 16 + bin);
    }

private:
    static constexpr int kStale = -1000000;

    std::uint8_t* Fine(int column) { return fine_.data() + static_cast<std::size_t>(column + kHalf) * 256; }
    std::uint8_t* Coarse(int column) { return coarse_.data() + static_cast<std::size_t>(column + kHalf) * 16; }

    void AddToColumn(std::size_t j, std::uint8_t v)
    {
        ++fine_[j * 256 + v];
        ++coarse_[j * 16 + v / 16];
    }
    void RemoveFromColumn(std::size_t j, std::uint8_t v)
    {
        --fine_[j * 256 + v];
        --coarse_[j * 16 + v / 16];
    }

    // The window's 16 bins of `group` at the current column.
    const std::uint16_t* UpdatedGroup(int group)
    {
        std::uint16_t* bins = windowFine_[group].data();
        const int behind = column_ - groupColumn_[group];
        const int offset = group * 16;
        Counts16 sum;
        if (2 * behind > kSide) {
            sum = Counts16{};
            for (int j = column_ - kHalf; j <= column_ + kHalf; ++j)
                sum += LoadWidened(Fine(j) + offset);
        } else {
            sum = LoadCounts(bins);
            for (int q = groupColumn_[group] + 1; q <= column_; ++q)
                sum += LoadWidened(Fine(q + kHalf) + offset) - LoadWidened(Fine(q - kHalf - 1) + offset);
        }
        StoreCounts(bins, sum);
        groupColumn_[group] = column_;
        return bins;
    }

    int width_ = 0;
    int row_ = 0;
    int column_ = 0;
    int zeros_ = 0;
    std::vector<std::uint8_t> fine_;    // per column: 256 bins
    std::vector<std::uint8_t> coarse_;  // per column: 16 group totals
    std::array<std::uint16_t, 16> windowCoarse_{};
    std::array<std::array<std::uint16_t, 16>, 16> windowFine_{};
    std::array<int, 16> groupColumn_{};
};

}  // namespace orbelt::kernel
