// SPDX-License-Identifier: GPL-3.0-or-later
// Each median method of the fast kernel on its own, against MedianOfNonZero
// over the same window: every window size a method serves, windows with
// zeros, with an even number of non-zero values, with none at all, and
// (for the lanes) runs whose windows all differ in size.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FilterSettings.h"
#include "engine/kernel/ColumnHistogramMedian.h"
#include "engine/kernel/LaneMedian.h"
#include "engine/kernel/NetworkMedian.h"
#include "engine/kernel/NibbleTable.h"
#include "engine/kernel/SearchMedian.h"
#include "engine/kernel/Strip.h"
#include "engine/unRoutine.h"

namespace orbelt {
namespace {

using kernel::kLanes;
using kernel::kLargestHalf;
using PixelRun = kernel::portable::Run;
using kernel::portable::Strip;
using Rng = std::mt19937;

// How a strip's cells are filled: a share of zeros, the rest drawn from
// [low, high].
struct Filling {
    const char* name;
    int zeroPercent;
    int low, high;
};

const Filling kFillings[] = {
    {"no zeros, any value", 0, 1, 255},     {"some zeros", 30, 1, 255},
    {"mostly zeros", 90, 1, 255},           {"all zeros", 100, 1, 255},
    {"ones and twos with zeros", 40, 1, 2}, {"top values with zeros", 20, 254, 255},
    {"one value with zeros", 50, 77, 77},
};

// A strip of the largest band and width, the whole padded area filled.
std::unique_ptr<Strip> FilledStrip(Rng& rng, const Filling& filling)
{
    auto strip = std::make_unique<Strip>();
    strip->rows = kernel::kBandRows;
    strip->columns = kernel::kStripColumns;
    std::uniform_int_distribution<int> percent(0, 99), value(filling.low, filling.high);
    for (std::uint8_t& cell : strip->padded)
        cell = percent(rng) < filling.zeroPercent ? 0 : static_cast<std::uint8_t>(value(rng));
    strip->RankCells();
    return strip;
}

// MedianOfNonZero over the window of half-size h around (row, column) of the strip.
std::uint8_t Expected(const Strip& strip, int maskType, int row, int column, int h)
{
    std::vector<std::uint8_t> cells;
    if (maskType == kMaskCross) {
        for (int k = 1; k <= h; ++k) {
            cells.push_back(strip.Row(row)[column - k]);
            cells.push_back(strip.Row(row)[column + k]);
            cells.push_back(strip.Row(row - k)[column]);
            cells.push_back(strip.Row(row + k)[column]);
        }
        cells.push_back(strip.Row(row)[column]);
    } else {
        for (int r = row - h; r <= row + h; ++r)
            for (int q = column - h; q <= column + h; ++q)
                cells.push_back(strip.Row(r)[q]);
    }
    return MedianOfNonZero(cells.data(), static_cast<int>(cells.size()));
}

// Rows and runs that reach the strip's edges and its middle.
const int kRows[] = {0, 1, kernel::kBandRows / 2, kernel::kBandRows - 1};
const int kRunStarts[] = {0, kLanes, kernel::kStripColumns - kLanes};

std::string Where(const Filling& f, int maskType, int row, int column, int h)
{
    return std::string(f.name) + (maskType == kMaskCross ? ", cross" : ", square") + ", half-size " +
           std::to_string(h) + " at (" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

TEST(MedianMethods, LanesGiveEachLaneTheMedianOfItsOwnWindow)
{
    Rng rng(41);
    auto nibbles = std::make_unique<kernel::portable::NibbleTable>();
    for (const Filling& filling : kFillings)
        for (int maskType : {kMaskSquare, kMaskCross})
            for (bool useNibbles : {false, true}) {
                auto strip = FilledStrip(rng, filling);
                nibbles->Build(*strip);
                for (int row : kRows)
                    for (int first : kRunStarts) {
                        // Each run once with every lane at one size, once with a mix.
                        for (int pattern = 0; pattern <= kLargestHalf + 1; ++pattern) {
                            for (int lane = 0; lane < kLanes; ++lane)
                                strip->half[row][first + lane] = static_cast<std::uint8_t>(
                                    pattern <= kLargestHalf ? pattern
                                                            : std::uniform_int_distribution<int>(0, kLargestHalf)(rng));
                            const std::uint32_t lanes = pattern % 2 == 0 ? ~0u : 0x5A5A5A5Au;
                            std::uint8_t out[kLanes];
                            kernel::portable::LaneMedians(*strip, maskType, PixelRun{row, first, lanes},
                                                          useNibbles ? nibbles.get() : nullptr, out);
                            for (int lane = 0; lane < kLanes; ++lane) {
                                if (!((lanes >> lane) & 1u))
                                    continue;
                                const int h = strip->half[row][first + lane];
                                ASSERT_EQ(out[lane], Expected(*strip, maskType, row, first + lane, h))
                                    << Where(filling, maskType, row, first + lane, h)
                                    << (useNibbles ? ", top bits from the table" : "");
                            }
                        }
                    }
            }
}

TEST(MedianMethods, SearchGivesTheMedianOfEverySquare)
{
    Rng rng(42);
    auto nibbles = std::make_unique<kernel::portable::NibbleTable>();
    for (const Filling& filling : kFillings)
        for (bool useNibbles : {false, true}) {
            auto strip = FilledStrip(rng, filling);
            nibbles->Build(*strip);
            for (int row : kRows)
                for (int first : kRunStarts)
                    for (int h = 1; h <= kLargestHalf; ++h) {
                        for (int lane = 0; lane < kLanes; ++lane)
                            strip->half[row][first + lane] = static_cast<std::uint8_t>(h);
                        std::uint8_t out[kLanes] = {};
                        kernel::portable::SearchMedians(*strip, PixelRun{row, first, 0x80000001u | (1u << (h + 3))},
                                                        useNibbles ? nibbles.get() : nullptr, out);
                        for (int lane : {0, h + 3, kLanes - 1})
                            ASSERT_EQ(out[lane], Expected(*strip, kMaskSquare, row, first + lane, h))
                                << Where(filling, kMaskSquare, row, first + lane, h)
                                << (useNibbles ? ", top bits from the table" : "");
                    }
        }
}

using kernel::portable::NibbleGroups;

// Groups of every kind the strips may choose: one value wide, wide ones at
// either end (whose halving would pass 255 if it started at their first
// value), and the even ones.
const struct {
    const char* name;
    NibbleGroups groups;
} kGroupings[] = {
    {"even groups", NibbleGroups::Even()},
    {"groups over 100 .. 114, one value each", NibbleGroups::Over(100, 114)},
    {"groups over 1 .. 2", NibbleGroups::Over(1, 2)},
    {"groups over 240 .. 255", NibbleGroups::Over(240, 255)},
    {"groups over 250 .. 255", NibbleGroups::Over(250, 255)},
    {"groups over 60 .. 200", NibbleGroups::Over(60, 200)},
};

// Left of column 128 low values, right of it high ones, so that the run
// across it mixes the widest groups with narrow ones.
std::unique_ptr<Strip> SplitStrip(Rng& rng)
{
    auto strip = std::make_unique<Strip>();
    strip->rows = kernel::kBandRows;
    strip->columns = kernel::kStripColumns;
    for (int r = -kernel::kPad; r < strip->rows + kernel::kPad; ++r)
        for (int q = -kernel::kPad; q < strip->columns + kernel::kPad; ++q)
            strip->Row(r)[q] = static_cast<std::uint8_t>(q < 128 ? std::uniform_int_distribution<int>(0, 40)(rng)
                                                                 : std::uniform_int_distribution<int>(235, 255)(rng));
    strip->RankCells();
    return strip;
}

TEST(MedianMethods, LanesAndSearchGiveTheMedianWithAnyGroups)
{
    Rng rng(45);
    auto nibbles = std::make_unique<kernel::portable::NibbleTable>();
    const Filling& anyValue = kFillings[1];  // some zeros, any value
    const Filling& topValues = kFillings[5];
    for (const auto& grouping : kGroupings)
        for (int kind = 0; kind < 3; ++kind) {
            auto strip = kind == 0   ? FilledStrip(rng, anyValue)
                         : kind == 1 ? FilledStrip(rng, topValues)
                                     : SplitStrip(rng);
            const std::string what = std::string(grouping.name) + ", " +
                                     (kind == 0   ? anyValue.name
                                      : kind == 1 ? topValues.name
                                                  : "low beside high");
            nibbles->Build(*strip, grouping.groups);
            for (int row : kRows)
                for (int first : {0, 112, kernel::kStripColumns - kLanes}) {
                    for (int lane = 0; lane < kLanes; ++lane)
                        strip->half[row][first + lane] = static_cast<std::uint8_t>(
                            std::uniform_int_distribution<int>(1, kLargestHalf)(rng));
                    std::uint8_t lanes[kLanes], searched[kLanes];
                    kernel::portable::LaneMedians(*strip, kMaskSquare, PixelRun{row, first, ~0u}, nibbles.get(), lanes);
                    kernel::portable::SearchMedians(*strip, PixelRun{row, first, ~0u}, nibbles.get(), searched);
                    for (int lane = 0; lane < kLanes; ++lane) {
                        const int h = strip->half[row][first + lane];
                        const std::uint8_t expected = Expected(*strip, kMaskSquare, row, first + lane, h);
                        ASSERT_EQ(lanes[lane], expected) << "lanes, " << what << ", half-size " << h << " at (" << row
                                                         << ", " << first + lane << ")";
                        ASSERT_EQ(searched[lane], expected) << "search, " << what << ", half-size " << h << " at ("
                                                            << row << ", " << first + lane << ")";
                    }
                }
        }
}

TEST(NibbleGroups, RiseFromOneAndHoldEveryValue)
{
    for (int low = 1; low <= 255; low += 3)
        for (int high = low; high <= 255; high += 7) {
            const NibbleGroups groups = NibbleGroups::Over(low, high);
            ASSERT_EQ(groups.from[0], 1);
            for (int g = 1; g < 16; ++g)
                ASSERT_GT(groups.from[g], groups.from[g - 1]) << low << " .. " << high << ", group " << g;
        }
}

// A strip whose pixels, but for the 3 x 3 ones, all have centres near one
// value: its groups are narrow there, salt-and-pepper impulses or not, and
// stay even when the centres spread over all values.
TEST(NibbleGroups, NarrowWhereTheCentresLie)
{
    struct Case {
        const char* name;
        int low, high;       // the centres of the pixels that lanes and searches serve
        int impulsePercent;  // of them 1 or 255 instead
        int mostRounds;      // for any value from low to high
    };
    const Case cases[] = {
        {"centres 100 .. 120", 100, 120, 0, 1},
        {"centres 100 .. 120 with impulses", 100, 120, 10, 1},
        {"centres 200 .. 254", 200, 254, 0, 3},
        {"centres anywhere", 1, 255, 0, 4},
    };
    Rng rng(46);
    for (const Case& c : cases) {
        auto strip = FilledStrip(rng, kFillings[0]);
        std::uniform_int_distribution<int> percent(0, 99), value(c.low, c.high);
        for (int row = 0; row < strip->rows; ++row)
            for (int q = 0; q < strip->columns; ++q) {
                // Every fourth pixel the 3 x 3 network's, whatever its centre.
                strip->half[row][q] = static_cast<std::uint8_t>(q % 4 == 0 ? 1 : 2 + q % 7);
                const bool impulse = percent(rng) < c.impulsePercent;
                strip->Row(row)[q] = static_cast<std::uint8_t>(q % 4 == 0 ? percent(rng)
                                                               : impulse  ? (percent(rng) < 50 ? 1 : 255)
                                                                          : value(rng));
            }
        const NibbleGroups groups = NibbleGroups::For(*strip, 0);
        for (int v = c.low; v <= c.high; ++v) {
            int g = 15;
            while (groups.from[g] > v)
                --g;
            EXPECT_LE(groups.Rounds(g), c.mostRounds) << c.name << ", value " << v;
        }
    }
}

TEST(MedianMethods, NetworkGivesTheMedianOfEvery3x3Square)
{
    Rng rng(43);
    for (const Filling& filling : kFillings) {
        auto strip = FilledStrip(rng, filling);
        for (int row : kRows)
            for (int first : kRunStarts) {
                std::uint8_t out[kLanes];
                kernel::portable::NetworkMedians(*strip, PixelRun{row, first, ~0u}, out);
                for (int lane = 0; lane < kLanes; ++lane)
                    ASSERT_EQ(out[lane], Expected(*strip, kMaskSquare, row, first + lane, 1))
                        << Where(filling, kMaskSquare, row, first + lane, 1);
            }
    }
}

// The histograms move down every row and along every column, and are asked
// at some columns only, so that their groups fall behind and catch up.
TEST(MedianMethods, ColumnHistogramsGiveTheMedianAlongWholeRows)
{
    Rng rng(44);
    auto histogram = std::make_unique<kernel::portable::ColumnHistogramMedian>();
    for (const Filling& filling : kFillings)
        for (int h = 1; h <= kLargestHalf; ++h) {
            auto strip = FilledStrip(rng, filling);
            histogram->StartBand(*strip, h);
            for (int row = 0; row < strip->rows; ++row) {
                if (row > 0)
                    histogram->NextRow();
                histogram->StartRow();
                const int step = 1 + row % 5;  // asked at every column, or every few
                for (int column = row % 3; column < strip->columns; column += step) {
                    std::uint8_t median = 0;
                    histogram->Medians(column, 1u, &median);
                    ASSERT_EQ(median, Expected(*strip, kMaskSquare, row, column, h))
                        << Where(filling, kMaskSquare, row, column, h);
                }
            }
        }
}

// The histograms carried on from one band to the one below it, as the
// kernel does down a strip: the strip is loaded with the lower band (a full
// one, or the picture's short last one) and its windows are asked run by
// run, with some lanes of each run left out.
TEST(MedianMethods, ColumnHistogramsCarriedToTheBandBelowGiveTheMedian)
{
    using kernel::kBandRows;
    using kernel::kPad;
    using kernel::kPaddedStride;
    Rng rng(45);
    auto histogram = std::make_unique<kernel::portable::ColumnHistogramMedian>();
    auto strip = std::make_unique<Strip>();
    for (const Filling& filling : kFillings)
        for (int h : {1, 4, kLargestHalf})
            for (int lowerRows : {kBandRows, 7}) {
                // The picture's rows -kPad .. kBandRows + lowerRows + kPad - 1, whole padded rows.
                std::uniform_int_distribution<int> percent(0, 99), value(filling.low, filling.high);
                std::vector<std::uint8_t> picture(static_cast<std::size_t>(kBandRows + lowerRows + 2 * kPad) *
                                                  kPaddedStride);
                for (std::uint8_t& cell : picture)
                    cell = percent(rng) < filling.zeroPercent ? 0 : static_cast<std::uint8_t>(value(rng));
                for (int band = 0; band < 2; ++band) {
                    strip->firstRow = band * kBandRows;
                    strip->rows = band == 0 ? kBandRows : lowerRows;
                    strip->columns = kernel::kStripColumns;
                    std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(strip->firstRow) * kPaddedStride,
                                (strip->rows + 2 * kPad) * kPaddedStride, strip->padded);
                    histogram->StartBand(*strip, h);
                    for (int row = 0; row < strip->rows; ++row) {
                        if (row > 0)
                            histogram->NextRow();
                        histogram->StartRow();
                        for (int first = 0; first < strip->columns; first += kLanes) {
                            const auto lanes = static_cast<std::uint32_t>(rng()) | 1u;
                            std::uint8_t out[kLanes] = {};
                            histogram->Medians(first, lanes, out);
                            for (int lane = 0; lane < kLanes; ++lane) {
                                if ((lanes >> lane & 1u) == 0)
                                    continue;
                                ASSERT_EQ(out[lane], Expected(*strip, kMaskSquare, row, first + lane, h))
                                    << Where(filling, kMaskSquare, row, first + lane, h) << ", band " << band << " of "
                                    << kBandRows << " + " << lowerRows << " rows";
                            }
                        }
                    }
                    if (band == 0)
                        histogram->LeaveBand();
                }
            }
}

}  // namespace
}  // namespace orbelt
