// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "engine/FilterSettings.h"
#include "engine/unRoutine.h"

namespace orbelt {
namespace {

using test::Filled;
using test::Grid;
using test::Rings;

constexpr int kSquare = kMaskSquare;
constexpr int kCross = kMaskCross;

struct PixelCase {
    std::string name;
    T2DByteArray grid;
    int row, column;
    int maskType, maskSize, porog;
    std::uint8_t expected;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name;
}

// 5 rows, 6 columns, rising by 5 along a row and by 40 down a column.
T2DByteArray Ramp()
{
    return Grid("10 15 20 25 30 35 / 50 55 60 65 70 75 / 90 95 100 105 110 115 / "
                "130 135 140 145 150 155 / 170 175 180 185 190 195");
}

// A 9 x 9 grid with the values 1..81 row by row.
T2DByteArray Counting()
{
    T2DByteArray grid = Filled(9, 9, 0);
    for (int r = 0; r < 9; ++r)
        for (int q = 0; q < 9; ++q)
            grid[r][q] = static_cast<std::uint8_t>(1 + r * 9 + q);
    return grid;
}

// A 7 x 7 grid of `outer` whose centre 3 x 3 block is 100 but for one
// cell (`odd`): the 3 x 3 window stops or grows on that cell alone.
T2DByteArray CentreBlock(std::uint8_t outer, test::Cell odd)
{
    T2DByteArray grid = Filled(7, 7, outer);
    for (int r = 2; r <= 4; ++r)
        for (int q = 2; q <= 4; ++q)
            grid[r][q] = 100;
    grid[odd.row][odd.column] = odd.value;
    return grid;
}

// A cross whose median depends on the final size: 100 at 3, 90 at 5,
// 100 at 7. The 200 three cells below the centre stops the growth at 7.
T2DByteArray CrossSteps()
{
    return Filled(9, 9, 130,
                  {{4, 4, 100},
                   {4, 3, 100},
                   {4, 5, 100},
                   {3, 4, 90},
                   {5, 4, 90},
                   {4, 2, 80},
                   {4, 6, 80},
                   {2, 4, 80},
                   {6, 4, 80},
                   {4, 1, 130},
                   {4, 7, 130},
                   {1, 4, 130},
                   {7, 4, 200}});
}

const PixelCase kCases[] = {
    // Flat areas grow to 21; cells beyond the grid are ignored.
    {"flat 3x3 square grows", Filled(3, 3, 100), 1, 1, kSquare, 3, 25, 100},
    {"flat 3x3 cross grows", Filled(3, 3, 100), 1, 1, kCross, 3, 25, 100},
    {"Porog 0 measures nothing", Filled(3, 3, 100), 1, 1, kSquare, 3, 0, 100},
    {"1x1 square", Filled(1, 1, 77), 0, 0, kSquare, 3, 25, 77},
    {"1x1 cross", Filled(1, 1, 77), 0, 0, kCross, 3, 25, 77},

    // An outlier centre fails the first measurement: the window stays at n0.
    {"outlier centre square", Filled(7, 7, 60, {{3, 3, 240}}), 3, 3, kSquare, 3, 25, 60},
    {"outlier centre cross", Filled(7, 7, 60, {{3, 3, 240}}), 3, 3, kCross, 3, 25, 60},
    // Growth meets the outlier at 5 and steps back to 3.
    {"step back to 3 square", Filled(7, 7, 60, {{3, 3, 240}}), 3, 1, kSquare, 3, 25, 60},
    {"step back to 3 cross", Filled(7, 7, 60, {{3, 3, 240}}), 3, 1, kCross, 3, 25, 60},
    {"step back from 7 square", Filled(7, 7, 100, {{0, 0, 200}}), 3, 3, kSquare, 3, 50, 100},
    {"step back from 7 cross", Filled(7, 7, 100, {{0, 3, 200}}), 3, 3, kCross, 3, 50, 100},
    // The same growth, where each final size gives its own median: 100 at
    // 3, 90 at 5, 100 at 7. Only the step back to 5 gives 90.
    {"step back ends at 5 square", Rings({100, 100, 90, 130, 130}, {{1, 1, 200}}), 4, 4, kSquare, 3, 50, 90},
    {"step back ends at 5 cross", CrossSteps(), 4, 4, kCross, 3, 50, 90},
    {"n0 5 fails at once and keeps 5", Rings({100, 100, 90, 130, 130}, {{1, 1, 200}}), 4, 4, kSquare, 5, 5, 90},

    // Small grids at the initial size.
    {"3x3 fails at 3 square", Grid("10 20 30 / 40 50 60 / 70 80 90"), 1, 1, kSquare, 3, 25, 50},
    {"3x3 fails at 3 cross", Grid("10 20 30 / 40 50 60 / 70 80 90"), 1, 1, kCross, 3, 25, 50},
    {"zeros do not count, eight values", Grid("0 20 30 / 40 50 60 / 70 80 90"), 1, 1, kSquare, 3, 0, 60},
    {"zeros do not count, six values", Grid("0 20 0 / 40 50 60 / 0 80 90"), 1, 1, kSquare, 3, 0, 60},
    {"all zero square", Filled(3, 3, 0), 1, 1, kSquare, 3, 25, 0},
    {"all zero cross", Filled(3, 3, 0), 1, 1, kCross, 3, 25, 0},
    {"zero centre is not counted", Grid("5 5 5 / 5 0 5 / 5 5 5"), 1, 1, kSquare, 3, 100, 5},

    // An impulse inside a 9 x 9 area of 128.
    {"255 impulse, Porog 25", Filled(9, 9, 128, {{4, 4, 255}}), 4, 4, kSquare, 3, 25, 128},
    {"255 impulse, Porog 50 grows", Filled(9, 9, 128, {{4, 4, 255}}), 4, 4, kSquare, 3, 50, 128},
    {"0 impulse, the centre counts as 1", Filled(9, 9, 128, {{4, 4, 0}}), 4, 4, kSquare, 3, 50, 128},

    // A difference exactly at the threshold stops the growth.
    {"50 % at Porog 50", Grid("1 3 1 / 3 2 3 / 1 3 1"), 1, 1, kSquare, 3, 50, 2},
    {"50 % at Porog 51", Grid("1 3 1 / 3 2 3 / 1 3 1"), 1, 1, kSquare, 3, 51, 2},
    {"57 % at Porog 57", Filled(5, 5, 100, {{2, 3, 43}}), 2, 2, kSquare, 3, 57, 100},
    {"57 % at Porog 58", Filled(5, 5, 100, {{2, 3, 43}}), 2, 2, kSquare, 3, 58, 100},
    // The same thresholds where staying or growing gives different medians.
    {"50 % stops, 3 kept", Rings({2, 1, 3, 3}, {{2, 3, 3}, {3, 2, 3}, {3, 4, 3}, {4, 3, 3}}), 3, 3, kSquare, 3, 50, 2},
    {"50 % passes at 51, grows", Rings({2, 1, 3, 3}, {{2, 3, 3}, {3, 2, 3}, {3, 4, 3}, {4, 3, 3}}), 3, 3, kSquare, 3,
     51, 3},
    {"57 % stops, 3 kept", CentreBlock(150, {3, 4, 43}), 3, 3, kSquare, 3, 57, 100},
    {"57 % passes at 58, grows", CentreBlock(150, {3, 4, 43}), 3, 3, kSquare, 3, 58, 150},
    {"29 % stops, 3 kept", CentreBlock(110, {3, 2, 71}), 3, 3, kSquare, 3, 29, 100},
    {"29 % passes at 30, grows", CentreBlock(110, {3, 2, 71}), 3, 3, kSquare, 3, 30, 110},

    // Borders and corners.
    {"left edge cross grows", Ramp(), 2, 0, kCross, 3, 100, 105},
    {"ramp square grows", Ramp(), 2, 2, kSquare, 3, 100, 105},
    {"corner square, four cells", Grid("10 20 30 / 40 50 60 / 70 80 90"), 0, 0, kSquare, 3, 0, 40},
    {"corner cross, three cells", Grid("10 20 30 / 40 50 60 / 70 80 90"), 0, 0, kCross, 3, 0, 20},
    {"far corner cross", Grid("10 20 30 / 40 50 60 / 70 80 90"), 2, 2, kCross, 3, 0, 80},
    {"1 x N row", Grid("9 1 5 7 3"), 0, 2, kSquare, 3, 0, 5},
    {"N x 1 column cross", Grid("9 / 1 / 5 / 7 / 3"), 2, 0, kCross, 5, 0, 5},

    // At n0 = 21 nothing is measured and the whole 21 window is used.
    {"n0 21 square takes all 81", Counting(), 4, 4, kSquare, 21, 100, 41},
    {"n0 21 cross takes the centre lines", Counting(), 4, 4, kCross, 21, 100, 41},
    {"n0 21 cross off centre", Counting(), 0, 0, kCross, 21, 100, 9},
};

class AdaptiveMedianPixelCases : public ::testing::TestWithParam<PixelCase> {};

TEST_P(AdaptiveMedianPixelCases, GivesTheExpectedValue)
{
    const PixelCase& c = GetParam();
    EXPECT_EQ(AdaptiveMedianPixel(c.grid, c.column, c.row, c.maskType, c.maskSize, c.porog), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdaptiveMedianPixelCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Rows may differ in length: each row's own length bounds it.
TEST(AdaptiveMedianPixel, BoundsEachRowByItsOwnLength)
{
    const T2DByteArray ragged = Grid("50 50 50 / 50 50 / 50 50 50 9");
    EXPECT_EQ(AdaptiveMedianPixel(ragged, 1, 1, kSquare, 3, 0), 50);
    EXPECT_EQ(AdaptiveMedianPixel(ragged, 3, 2, kSquare, 3, 0), 50);
}

// Settings outside the dialog's ranges are taken as they are, without
// reading outside the grid.
TEST(AdaptiveMedianPixel, ToleratesSettingsOutsideTheirRanges)
{
    const T2DByteArray grid = Grid("10 20 30 / 40 50 60 / 70 80 90");
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, kSquare, 1, 0), 50);        // centre only
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, kSquare, -7, 0), 0);        // no cells at all
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, kCross, -7, 0), 50);        // the centre is always gathered
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, kSquare, 30001, 100), 50);  // wider than the grid
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, kSquare, 4, 0), 50);        // even: the 3 x 3 window
    EXPECT_EQ(AdaptiveMedianPixel(grid, 1, 1, 7, 3, 50), 0);              // unknown shape: no cells
}

}  // namespace
}  // namespace orbelt
