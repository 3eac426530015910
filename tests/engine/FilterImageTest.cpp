// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "engine/FilterImage.h"
#include "engine/unRoutine.h"

namespace orbelt {
namespace {

using test::Grid;
using test::PlainPass;
using test::Settings;

// Records every percentage and, with each one, how many pixels of the
// watched grid had been written (cells that no longer hold the sentinel).
class RecordingSink : public ProgressSink {
public:
    explicit RecordingSink(const T2DByteArray* watched = nullptr, std::uint8_t sentinel = 0)
        : watched_(watched), sentinel_(sentinel)
    {
    }

    void Report(int percent) override
    {
        percents.push_back(percent);
        if (watched_) {
            std::vector<bool> written;
            for (const auto& row : *watched_)
                for (std::uint8_t v : row)
                    written.push_back(v != sentinel_);
            writtenAfterEachReport.push_back(written);
        }
    }

    std::vector<int> percents;
    std::vector<std::vector<bool>> writtenAfterEachReport;

private:
    const T2DByteArray* watched_;
    std::uint8_t sentinel_;
};

TEST(FilterImage, StartsWithTheStartUpSettings)
{
    EXPECT_EQ(FilterSettings{}, Settings(1, 3, 50, 1));
}

TEST(FilterImage, VisitsPixelsRowByRowAndReportsAfterEach)
{
    T2DByteArray source = Grid("1 2 3 / 4 5 6");  // 3 wide, 2 high, all non-zero
    T2DByteArray result = Grid("0 0 0 / 0 0 0");  // 0 is the "not yet written" sentinel
    RecordingSink sink(&result, 0);
    FilterImage(source, result, 2, 3, Settings(1, 3, 0, 1), &sink);

    EXPECT_EQ(sink.percents, (std::vector<int>{16, 33, 50, 66, 83, 100}));
    ASSERT_EQ(sink.writtenAfterEachReport.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t cell = 0; cell < 6; ++cell)
            EXPECT_EQ(sink.writtenAfterEachReport[k][cell], cell <= k)
                << "report " << k << ", cell (row " << cell / 3 << ", column " << cell % 3 << ")";
}

TEST(FilterImage, ReportsAfterEachRowToASinkThatWantsNoMore)
{
    class RowSink : public RecordingSink {
    public:
        using RecordingSink::RecordingSink;
        bool WantsEveryPixel() const override { return false; }
    };
    T2DByteArray source = Grid("1 2 3 / 4 5 6");
    T2DByteArray result = Grid("0 0 0 / 0 0 0");
    RowSink sink(&result, 0);
    FilterImage(source, result, 2, 3, Settings(1, 3, 0, 1), &sink);

    EXPECT_EQ(sink.percents, (std::vector<int>{50, 100}));
    ASSERT_EQ(sink.writtenAfterEachReport.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t cell = 0; cell < 6; ++cell)
            EXPECT_EQ(sink.writtenAfterEachReport[k][cell], cell / 3 <= k) << "report " << k << ", cell " << cell;
    EXPECT_EQ(result, PlainPass(source, Settings(1, 3, 0, 1)));
}

TEST(FilterImage, CountsProgressAcrossAllPasses)
{
    struct Case {
        int height, width, passes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {2, 3, 2, {8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100}},
        {1, 1, 1, {100}},
        {1, 1, 3, {33, 66, 100}},
        {1, 100, 1, {}},  // filled below: 1, 2, ..., 100
        {1, 1, 0, {}},
        {1, 1, -4, {}},
    };
    for (Case c : cases) {
        if (c.width == 100)
            for (int i = 1; i <= 100; ++i)
                c.expected.push_back(i);
        T2DByteArray source = test::Filled(c.height, c.width, 7);
        T2DByteArray result = source;
        RecordingSink sink;
        FilterImage(source, result, c.height, c.width, Settings(1, 3, 50, c.passes), &sink);
        EXPECT_EQ(sink.percents, c.expected) << c.height << "x" << c.width << ", " << c.passes << " passes";
    }
}

TEST(FilterImage, NoPassesLeavesTheResultUntouched)
{
    T2DByteArray source = Grid("9 1 9 / 1 9 1");
    T2DByteArray result = source;
    FilterImage(source, result, 2, 3, Settings(1, 3, 0, 0), nullptr);
    EXPECT_EQ(result, Grid("9 1 9 / 1 9 1"));
}

TEST(FilterImage, FirstPassReadsOnlyTheSource)
{
    const T2DByteArray image = Grid("4 9 7 / 9 1 2 / 3 9 2");
    T2DByteArray source = image;
    T2DByteArray result = Grid("200 200 200 / 200 200 200 / 200 200 200");
    FilterImage(source, result, 3, 3, Settings(1, 3, 0, 1), nullptr);
    EXPECT_EQ(result, PlainPass(image, Settings(1, 3, 0, 1)));
    EXPECT_EQ(result, Grid("9 7 7 / 9 4 7 / 9 3 2"));
}

// A later pass reads the previous pass's complete result, not the cells
// this pass has already rewritten.
TEST(FilterImage, EveryPassReadsAFrozenCopyOfThePreviousResult)
{
    const FilterSettings settings = Settings(1, 3, 0, 2);
    const T2DByteArray image = Grid("4 9 7 / 9 1 2 / 3 9 2");
    const T2DByteArray frozen = PlainPass(PlainPass(image, settings), settings);

    T2DByteArray inPlace = PlainPass(image, settings);
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q)
            inPlace[r][q] = AdaptiveMedianPixel(inPlace, q, r, 1, 3, 0);
    ASSERT_NE(frozen, inPlace) << "the fixture must tell the two readings apart";

    T2DByteArray source = image;
    T2DByteArray result = image;
    FilterImage(source, result, 3, 3, settings, nullptr);
    EXPECT_EQ(result, frozen);
    EXPECT_EQ(result, Grid("9 7 7 / 9 7 7 / 9 7 4"));
}

TEST(FilterImage, HandlesThinGrids)
{
    struct Case {
        T2DByteArray image;
        int height, width;
    };
    const Case cases[] = {
        {Grid("5"), 1, 1},
        {Grid("9 1 5 7 3 0 8 200 201"), 1, 9},
        {Grid("9 / 1 / 5 / 7 / 3 / 0 / 8 / 200 / 201"), 9, 1},
    };
    for (const Case& c : cases)
        for (int maskType : {1, 2})
            for (int porog : {0, 50, 100}) {
                const FilterSettings settings = Settings(maskType, 3, porog, 3);
                T2DByteArray source = c.image;
                T2DByteArray result = c.image;
                FilterImage(source, result, c.height, c.width, settings, nullptr);
                EXPECT_EQ(result, PlainPass(PlainPass(PlainPass(c.image, settings), settings), settings))
                    << c.height << "x" << c.width << ", mask " << maskType << ", Porog " << porog;
            }
}

}  // namespace
}  // namespace orbelt
