// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/unRoutine.h"

namespace orbelt {
namespace {

TEST(RelativeDifference, MatchesTheReferenceValues)
{
    struct Case {
        int centre, neighbour;
        double expected;
    };
    const Case cases[] = {
        {100, 150, 50}, {100, 50, 50}, {2, 1, 50},    {200, 0, 100},       {1, 0, 100},
        {0, 0, 100},    {0, 1, 0},     {0, 3, 200},   {3, 2, 100.0 / 3.0}, {10, 255, 2450},
        {100, 71, 29},  {100, 43, 57}, {255, 0, 100}, {0, 255, 25400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDifference(static_cast<std::uint8_t>(c.centre), static_cast<std::uint8_t>(c.neighbour)),
                  c.expected)
            << "centre " << c.centre << ", neighbour " << c.neighbour;
}

// The growth test compares the difference strictly with a whole-number
// threshold, so it must agree with the exact integer comparison
// 100 * |c' - v| < Porog * c' for every pair of bytes and every threshold.
TEST(RelativeDifference, AgreesWithTheExactThresholdTestForEveryByte)
{
    for (int c = 0; c < 256; ++c) {
        const int cPrime = c == 0 ? 1 : c;
        for (int v = 0; v < 256; ++v) {
            const double d = RelativeDifference(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(v));
            for (int porog = 0; porog <= 101; ++porog)
                ASSERT_EQ(porog > d, 100 * std::abs(cPrime - v) < porog * cPrime)
                    << "centre " << c << ", neighbour " << v << ", Porog " << porog;
        }
    }
}

TEST(Max, ReturnsTheLarger)
{
    EXPECT_EQ(Max(3, 2), 3);
    EXPECT_EQ(Max(2, 3), 3);
    EXPECT_EQ(Max(-1, -1), -1);
}

TEST(MedianOfNonZero, PicksTheUpperMiddleOfTheNonZeroValues)
{
    struct Case {
        std::vector<std::uint8_t> values;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0},
        {{}, 0},
        {{7}, 7},
        {{0, 7, 0}, 7},
        {{5, 9}, 9},
        {{9, 5, 1}, 5},
        {{0, 1, 2, 9}, 2},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4}, 4},
        {{0, 0, 0, 0, 0, 200, 200, 200, 200}, 200},
        {{255, 1, 255, 1}, 255},
        {{3, 0, 1, 0, 2, 0, 4}, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> values = c.values;
        EXPECT_EQ(MedianOfNonZero(values.data(), static_cast<int>(values.size())), c.expected)
            << ::testing::PrintToString(c.values);
    }
}

// Position count / 2 of the sorted non-zero values, for the counts the
// windows produce: 1 to 9 and the full 5 x 5, cross 21 and square 21.
TEST(MedianOfNonZero, ReturnsPositionCountDivTwo)
{
    for (int count : {1, 2, 3, 4, 5, 9, 25, 41, 441}) {
        std::vector<std::uint8_t> values;
        for (int i = count; i >= 1; --i)  // descending, so a missing sort shows
            values.push_back(static_cast<std::uint8_t>(1 + (i - 1) * 254 / 440));
        std::vector<std::uint8_t> sorted(values.rbegin(), values.rend());
        values.insert(values.begin() + values.size() / 2, 3, 0);  // zeros in the middle do not count
        EXPECT_EQ(MedianOfNonZero(values.data(), static_cast<int>(values.size())), sorted[count / 2])
            << "count " << count;
    }
}

TEST(MedianOfNonZero, ReadsOnlyLengthBytes)
{
    std::vector<std::uint8_t> values{9, 1, 200, 200, 200};
    EXPECT_EQ(MedianOfNonZero(values.data(), 2), 9);
}

}  // namespace
}  // namespace orbelt
