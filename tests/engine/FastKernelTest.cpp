// SPDX-License-Identifier: GPL-3.0-or-later
// The fast kernel and the threaded run against the plain per-pixel routine,
// on seeded random grids of the kinds that exercise the growth test and the
// median: flat areas with noise, many zeros, runs of 1 beside 0, values
// sitting exactly on a threshold, impulses.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../imaging/TestData.h"
#include "EngineFixtures.h"
#include "engine/FastKernel.h"
#include "engine/FilterImage.h"
#include "engine/unRoutine.h"
#include "imaging/BmpReader.h"

namespace orbelt {
namespace {

using test::PlainPass;
using test::Settings;
using Rng = std::mt19937;

std::string Describe(const FilterSettings& s)
{
    std::ostringstream out;
    out << "mask " << s.MaskType << ", size " << s.MaskSize << ", Porog " << s.Porog << ", passes " << s.PassNum;
    return out.str();
}

int Uniform(Rng& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// One kind of content: the value of cell (r, q).
struct Content {
    const char* name;
    std::function<std::uint8_t(Rng&, int r, int q)> value;
};

const std::vector<Content>& Contents()
{
    static const std::vector<Content> contents = {
        {"flat with noise", [](Rng& rng, int, int) { return static_cast<std::uint8_t>(120 + Uniform(rng, -3, 3)); }},
        {"gradient with noise",
         [](Rng& rng, int r, int q) {
             return static_cast<std::uint8_t>(std::clamp(20 + 3 * r + 2 * q + Uniform(rng, -2, 2), 0, 255));
         }},
        {"many zeros",
         [](Rng& rng, int, int) {
             return static_cast<std::uint8_t>(Uniform(rng, 0, 2) == 0 ? Uniform(rng, 1, 255) : 0);
         }},
        {"runs of 1 beside 0",
         [](Rng& rng, int r, int q) {
             const int v = ((q / 3 + r / 5) % 4 == 0) ? 0 : 1;
             return static_cast<std::uint8_t>(Uniform(rng, 0, 40) == 0 ? 2 : v);
         }},
        {"on the thresholds",
         [](Rng& rng, int, int) {
             static constexpr std::uint8_t values[] = {100, 43, 71, 57, 50, 150, 49, 51, 1, 2, 3, 0, 200, 255};
             return Uniform(rng, 0, 5) == 0 ? values[Uniform(rng, 0, 13)] : std::uint8_t{100};
         }},
        {"salt and pepper",
         [](Rng& rng, int r, int q) {
             const int roll = Uniform(rng, 0, 9);
             return static_cast<std::uint8_t>(roll == 0 ? 0 : roll == 1 ? 255 : 60 + (r + q) % 7);
         }},
        {"anything", [](Rng& rng, int, int) { return static_cast<std::uint8_t>(Uniform(rng, 0, 255)); }},
    };
    return contents;
}

T2DByteArray RandomGrid(Rng& rng, const Content& content, int height, int width)
{
    T2DByteArray grid = MakeGrid(height, width);
    for (int r = 0; r < height; ++r)
        for (int q = 0; q < width; ++q)
            grid[r][q] = content.value(rng, r, q);
    return grid;
}

// A grid size: mostly small, some up to 70 x 70, some only one row or column.
std::pair<int, int> RandomSize(Rng& rng)
{
    switch (Uniform(rng, 0, 5)) {
    case 0: return {1, Uniform(rng, 1, 70)};
    case 1: return {Uniform(rng, 1, 70), 1};
    case 2: return {Uniform(rng, 20, 70), Uniform(rng, 20, 70)};
    default: return {Uniform(rng, 1, 24), Uniform(rng, 1, 24)};
    }
}

// The kernel over rows [firstRow, endRow) and columns [firstColumn,
// endColumn) of `input` (endColumn -1: to the last), with `scratch`; every
// other cell of the result is 7.
T2DByteArray FastArea(const T2DByteArray& input, const FilterSettings& s, FastKernelScratch& scratch, int firstRow,
                      int endRow, int firstColumn = 0, int endColumn = -1)
{
    const int height = static_cast<int>(input.size());
    const int width = height > 0 ? static_cast<int>(input[0].size()) : 0;
    T2DByteArray output = MakeGrid(height, width, 7);
    std::vector<const std::uint8_t*> inputRows;
    std::vector<std::uint8_t*> outputRows;
    for (int row = 0; row < height; ++row) {
        inputRows.push_back(input[row].data());
        outputRows.push_back(output[row].data());
    }
    FilterRowsFast(SourceRows(inputRows.data()), ResultRows(outputRows.data()), height, width, firstRow, endRow, s,
                   scratch, nullptr, firstColumn, endColumn);
    return output;
}

T2DByteArray FastPass(const T2DByteArray& input, const FilterSettings& s)
{
    FastKernelScratch scratch;
    return FastArea(input, s, scratch, 0, static_cast<int>(input.size()));
}

// The first cell where two grids differ, for the failure message.
std::string FirstDifference(const T2DByteArray& expected, const T2DByteArray& actual)
{
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t q = 0; q < expected[r].size(); ++q)
            if (expected[r][q] != actual[r][q])
                return "at (row " + std::to_string(r) + ", column " + std::to_string(q) + "): expected " +
                       std::to_string(expected[r][q]) + ", got " + std::to_string(actual[r][q]);
    return "none";
}

// Runs the kernel tests once with the best instructions the processor has,
// once with the code for any processor.
class FastKernel : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UsePortableKernelOnly(GetParam()); }
    void TearDown() override { UsePortableKernelOnly(false); }
};

INSTANTIATE_TEST_SUITE_P(Instructions, FastKernel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Best"; });

TEST_P(FastKernel, MatchesThePlainRoutineOnRandomGrids)
{
    Rng rng(20050101);
    const int porogs[] = {0, 1, 49, 50, 51, 99, 100};
    for (int maskType : {kMaskSquare, kMaskCross})
        for (int maskSize = 3; maskSize <= kLargestMask; maskSize += 2)
            for (int porog : porogs) {
                const Content& content = Contents()[Uniform(rng, 0, static_cast<int>(Contents().size()) - 1)];
                const auto [height, width] = RandomSize(rng);
                const T2DByteArray grid = RandomGrid(rng, content, height, width);
                const FilterSettings s = Settings(maskType, maskSize, porog);
                const T2DByteArray expected = PlainPass(grid, s);
                const T2DByteArray actual = FastPass(grid, s);
                ASSERT_EQ(actual, expected) << Describe(s) << ", " << content.name << ", " << height << "x" << width
                                            << ", first difference " << FirstDifference(expected, actual);
            }
}

// Every kind of content with settings that make windows grow far, on grids
// taller and wider than the kernel's bands and tiles, so that their seams
// and margins are crossed.
TEST_P(FastKernel, MatchesThePlainRoutineAcrossBandsAndTiles)
{
    Rng rng(2005);
    struct Case {
        int height, width;
    };
    const Case sizes[] = {{70, 9}, {3, 600}, {37, 290}};
    for (const Case& size : sizes)
        for (const Content& content : Contents())
            for (int maskType : {kMaskSquare, kMaskCross}) {
                const FilterSettings s = Settings(maskType, Uniform(rng, 1, 4) * 2 + 1,
                                                  Uniform(rng, 0, 3) == 0 ? 100 : 51);
                const T2DByteArray grid = RandomGrid(rng, content, size.height, size.width);
                const T2DByteArray expected = PlainPass(grid, s);
                const T2DByteArray actual = FastPass(grid, s);
                ASSERT_EQ(actual, expected) << Describe(s) << ", " << content.name << ", " << size.height << "x"
                                            << size.width << ", first difference " << FirstDifference(expected, actual);
            }
}

// Windows that do not grow, so every pixel of a grid has the initial size:
// on narrow grids each window is searched on its own, on wide ones a
// histogram slides along the row; both for every size, with zeros and
// without, at the borders and away from them.
TEST_P(FastKernel, MatchesThePlainRoutineForEveryFixedSizeSearchedOrSlid)
{
    Rng rng(1105);
    const int widths[] = {7, 15, 48};
    for (int maskSize = 3; maskSize <= kLargestMask; maskSize += 2)
        for (int width : widths)
            for (const char* name : {"many zeros", "anything", "runs of 1 beside 0"}) {
                const Content& content = *std::find_if(Contents().begin(), Contents().end(),
                                                       [&](const Content& c) { return std::string(c.name) == name; });
                const FilterSettings s = Settings(kMaskSquare, maskSize, 0);
                const T2DByteArray grid = RandomGrid(rng, content, 40, width);
                const T2DByteArray expected = PlainPass(grid, s);
                const T2DByteArray actual = FastPass(grid, s);
                ASSERT_EQ(actual, expected) << Describe(s) << ", " << content.name << ", 40x" << width
                                            << ", first difference " << FirstDifference(expected, actual);
            }
}

// Settings the parameter dialog never produces but the engine may be handed.
TEST_P(FastKernel, MatchesThePlainRoutineForSettingsOutOfRange)
{
    Rng rng(1981);
    const int sizes[] = {-5, -1, 0, 1, 2, 4, 10, 20, 22, 23, 25, 40};
    const int porogs[] = {-20, 0, 101, 150, 255, 256, 1000, 32767};
    for (int maskType : {1, 2, 0, 3, -1})
        for (int maskSize : sizes) {
            const int porog = Uniform(rng, 0, 2) == 0 ? porogs[Uniform(rng, 0, 7)] : Uniform(rng, 1, 100);
            const FilterSettings s = Settings(maskType, maskSize, porog);
            const Content& content = Contents()[Uniform(rng, 0, static_cast<int>(Contents().size()) - 1)];
            const int height = Uniform(rng, 1, 30), width = Uniform(rng, 1, 30);
            const T2DByteArray grid = RandomGrid(rng, content, height, width);
            const T2DByteArray expected = PlainPass(grid, s);
            T2DByteArray source = grid;
            T2DByteArray result = grid;
            FilterImage(source, result, height, width, s, nullptr, 1);
            ASSERT_EQ(result, expected) << Describe(s) << ", " << content.name << ", " << height << "x" << width
                                        << ", first difference " << FirstDifference(expected, result);
        }
}

// A scratch is kept from run to run, and with it the pass ranges worked out
// for a threshold beyond the arithmetic's: a run with another such threshold
// must not take them over. Around the centre of 10, the ring of 24 passes
// from 150 on, the ring of 100 only from 1000 on.
TEST_P(FastKernel, ThresholdsBeyondTheArithmeticOneRunAfterAnotherMatchThePlainRoutine)
{
    const T2DByteArray grid = test::Rings({10, 24, 100});
    FastKernelScratch scratch;
    for (int porog : {150, 1000, 101, 150}) {
        const FilterSettings s = Settings(kMaskSquare, 3, porog);
        const T2DByteArray actual = FastArea(grid, s, scratch, 0, static_cast<int>(grid.size()));
        const T2DByteArray expected = PlainPass(grid, s);
        ASSERT_EQ(actual, expected) << Describe(s) << ", first difference " << FirstDifference(expected, actual);
    }
}

// The bottom-right corner of a picture as wide and as tall as an int can
// count, its rows in one block or in a table: the kernel reads only the
// cells near the area it is asked for, so the picture is laid over a block
// that holds just the corner. Its pixels away from the block's own top and
// left edges must come out as the plain routine gives them in the block.
TEST_P(FastKernel, FiltersTheFarCornerOfTheLargestPicture)
{
    constexpr int kSide = INT_MAX;
    constexpr int kBlockRows = 100, kBlockColumns = 600;
    constexpr int kAreaRows = 30, kAreaColumns = 400;  // two strips, past the block's last 64 columns and rows
    // Row r, column q of the picture: cell (r - kFirstRow, q - kFirstColumn) of the block.
    constexpr std::ptrdiff_t kFirstRow = kSide - kBlockRows, kFirstColumn = kSide - kBlockColumns;
    Rng rng(2147);
    for (const bool table : {false, true})
        for (const FilterSettings& s : {Settings(1, 3, 50), Settings(2, 5, 30), Settings(1, 21, 100)}) {
            const Content& content = Contents()[Uniform(rng, 0, static_cast<int>(Contents().size()) - 1)];
            const T2DByteArray block = RandomGrid(rng, content, kBlockRows, kBlockColumns);
            T2DByteArray stored = MakeGrid(kBlockRows, kBlockColumns, 7);
            std::vector<std::uint8_t> cells, storedCells(std::size_t{kBlockRows} * kBlockColumns, 7);
            std::vector<const std::uint8_t*> cellRows;
            std::vector<std::uint8_t*> storedRows;
            for (int r = 0; r < kBlockRows; ++r) {
                cells.insert(cells.end(), block[r].begin(), block[r].end());
                cellRows.push_back(block[r].data() - kFirstColumn);
                storedRows.push_back(stored[r].data() - kFirstColumn);
            }
            const std::ptrdiff_t origin = kFirstRow * kBlockColumns + kFirstColumn;
            const SourceRows source = table ? SourceRows(cellRows.data() - kFirstRow)
                                            : SourceRows(
                                                  ConstPixelPlane{cells.data() - origin, kBlockColumns, kSide, kSide});
            const ResultRows result = table ? ResultRows(storedRows.data() - kFirstRow)
                                            : ResultRows(
                                                  PixelPlane{storedCells.data() - origin, kBlockColumns, kSide, kSide});
            FastKernelScratch scratch;
            FilterRowsFast(source, result, kSide, kSide, kSide - kAreaRows, kSide, s, scratch, nullptr,
                           kSide - kAreaColumns, kSide);

            const T2DByteArray expected = PlainPass(block, s);
            for (int r = 0; r < kBlockRows; ++r)
                for (int q = 0; q < kBlockColumns; ++q) {
                    const bool inArea = r >= kBlockRows - kAreaRows && q >= kBlockColumns - kAreaColumns;
                    const std::uint8_t got = table ? stored[r][q]
                                                   : storedCells[static_cast<std::size_t>(r * kBlockColumns + q)];
                    ASSERT_EQ(got, inArea ? expected[r][q] : 7)
                        << (table ? "table, " : "block, ") << Describe(s) << ", " << content.name << ", block row " << r
                        << ", column " << q;
                }
        }
}

// Every method the planner can choose, forced on every pixel it can serve,
// with the code for any processor and with the best the processor has.
const MedianMethod kMethods[] = {MedianMethod::Planned, MedianMethod::Lanes, MedianMethod::Search,
                                 MedianMethod::Network, MedianMethod::ColumnHistogram};

const char* MethodName(MedianMethod method)
{
    switch (method) {
    case MedianMethod::Planned: return "planned";
    case MedianMethod::Lanes: return "lanes";
    case MedianMethod::Search: return "search";
    case MedianMethod::Network: return "network";
    case MedianMethod::ColumnHistogram: return "column histograms";
    }
    return "?";
}

// Sets the method and the instruction set for the life of the object.
class ForcedKernel {
public:
    ForcedKernel(MedianMethod method, bool portable)
    {
        ForceMedianMethod(method);
        UsePortableKernelOnly(portable);
    }
    ~ForcedKernel()
    {
        ForceMedianMethod(MedianMethod::Planned);
        UsePortableKernelOnly(false);
    }
};

TEST(FastKernelMethods, EachMatchesThePlainRoutineOnRandomGrids)
{
    Rng rng(1234);
    for (int trial = 0; trial < 40; ++trial) {
        const Content& content = Contents()[trial % Contents().size()];
        // Mostly small grids, some wider than a strip and taller than a band.
        const auto [height, width] = trial % 5 == 0 ? std::pair{Uniform(rng, 33, 70), Uniform(rng, 257, 300)}
                                                    : RandomSize(rng);
        const FilterSettings s = Settings(trial % 3 == 0 ? kMaskCross : kMaskSquare, 2 * Uniform(rng, 1, 10) + 1,
                                          std::vector<int>{0, 1, 25, 50, 51, 99, 100}[Uniform(rng, 0, 6)]);
        const T2DByteArray grid = RandomGrid(rng, content, height, width);
        const T2DByteArray expected = PlainPass(grid, s);
        for (MedianMethod method : kMethods)
            for (bool portable : {false, true}) {
                ForcedKernel forced(method, portable);
                const T2DByteArray actual = FastPass(grid, s);
                ASSERT_TRUE(actual == expected) << MethodName(method) << (portable ? ", portable, " : ", best, ")
                                                << Describe(s) << ", " << content.name << ", " << height << "x" << width
                                                << ", first difference " << FirstDifference(expected, actual);
            }
    }
}

// A crop of the photograph's pixels (their stored values), `height` x `width` from (top, left).
std::optional<T2DByteArray> PhotoCrop(const std::string& name, int top, int left, int height, int width)
{
    const std::optional<std::filesystem::path> dir = test::TestDataDir();
    if (!dir)
        return std::nullopt;
    std::ifstream in(*dir / "photos" / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const BmpReadResult read = ReadBmp(bytes);
    if (read.verdict != BmpVerdict::Accepted || read.bitmap.width < left + width || read.bitmap.height < top + height)
        return std::nullopt;
    T2DByteArray crop = MakeGrid(height, width);
    for (int r = 0; r < height; ++r)
        std::copy_n(read.bitmap.Row(top + r) + left, width, crop[r].begin());
    return crop;
}

// Real photographs have what random grids rarely have: long ramps of window
// sizes, windows that just pass at 19 x 19 beside a seam of the kernel's
// bands and strips. Each crop is wider than a strip and taller than a band.
TEST(FastKernelMethods, EachMatchesThePlainRoutineOnPhotographCrops)
{
    struct Crop {
        const char* photo;
        int top, left;
    };
    // Each crop starts on a band and strip boundary of the whole picture, so
    // that it has the whole picture's seams, where windows that just pass
    // at 19 x 19 lie.
    const Crop crops[] = {{"bridge-2048.bmp", 1248, 1536},
                          {"bridge-2048.bmp", 1792, 1280},
                          {"seeding-2048.bmp", 768, 512},
                          {"seeding-2048.bmp", 544, 256},
                          {"bridge-2048-sp10.bmp", 320, 1536}};
    const FilterSettings settings[] = {Settings(kMaskSquare, 3, 50), Settings(kMaskSquare, 3, 25),
                                       Settings(kMaskSquare, 5, 75), Settings(kMaskCross, 3, 50),
                                       Settings(kMaskSquare, 7, 0),  Settings(kMaskSquare, 21, 50)};
    constexpr int kHeight = 72, kWidth = 300;
    int tried = 0;
    for (const Crop& crop : crops) {
        const std::optional<T2DByteArray> grid = PhotoCrop(crop.photo, crop.top, crop.left, kHeight, kWidth);
        if (!grid)
            continue;
        ++tried;
        for (const FilterSettings& s : settings) {
            const T2DByteArray expected = PlainPass(*grid, s);
            for (MedianMethod method : kMethods)
                for (bool portable : {false, true})
                    for (int threads : {1, 3}) {
                        if (threads > 1 && method != MedianMethod::Planned)
                            continue;  // the pieces' seams, once
                        ForcedKernel forced(method, portable);
                        T2DByteArray source = *grid, result = *grid;
                        FilterImage(source, result, kHeight, kWidth, s, nullptr, threads);
                        ASSERT_TRUE(result == expected)
                            << crop.photo << ", " << MethodName(method) << (portable ? ", portable, " : ", best, ")
                            << threads << " threads, " << Describe(s) << ", first difference "
                            << FirstDifference(expected, result);
                    }
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "the sample photographs (testdata/photos) are not there";
}

// Column histograms go on from one band of a strip to the next while the
// size they serve stays the same, and start afresh when it changes. Grids of
// layers, flat (windows grow to the largest) and noisy (they stay small),
// make the size change from band to band, in step with the bands or not.
TEST(FastKernelMethods, ColumnHistogramsCarriedDownTheBandsMatchThePlainRoutine)
{
    struct Case {
        const char* what;
        int height, width;
        int layerRows;  // 0: one flat layer
        int maskSize, porog;
    };
    const Case cases[] = {
        {"a height not a multiple of the band", 75, 40, 0, 21, 0},
        {"one row in the last band", 65, 33, 0, 7, 0},
        {"layers across the bands", 120, 60, 23, 3, 50},
        {"one layer per band", 128, 50, 32, 3, 50},
        {"a strip narrower than the window", 90, 7, 0, 21, 0},
        {"a strip of one column", 70, 1, 30, 3, 50},
        {"the last strip narrower than the others", 70, 300, 0, 21, 0},
        {"layers in the last strip", 100, 270, 19, 5, 60},
        {"more rows than a run on one thread takes", 300, 12, 40, 3, 50},
    };
    Rng rng(321);
    for (const Case& c : cases) {
        T2DByteArray grid = MakeGrid(c.height, c.width);
        for (int r = 0; r < c.height; ++r)
            for (int q = 0; q < c.width; ++q) {
                const bool noisy = c.layerRows > 0 && (r / c.layerRows) % 2 == 1;
                grid[r][q] = static_cast<std::uint8_t>(noisy ? Uniform(rng, 1, 255) : 90 + Uniform(rng, -2, 2));
            }
        const FilterSettings s = Settings(kMaskSquare, c.maskSize, c.porog);
        const T2DByteArray expected = PlainPass(grid, s);
        for (MedianMethod method : {MedianMethod::Planned, MedianMethod::ColumnHistogram})
            for (bool portable : {false, true}) {
                ForcedKernel forced(method, portable);
                const T2DByteArray whole = FastPass(grid, s);
                ASSERT_TRUE(whole == expected)
                    << c.what << ", " << MethodName(method) << (portable ? ", portable, " : ", best, ") << Describe(s)
                    << ", first difference " << FirstDifference(expected, whole);
                for (int threads : {1, 3}) {
                    T2DByteArray source = grid, result = grid;
                    FilterImage(source, result, c.height, c.width, s, nullptr, threads);
                    ASSERT_TRUE(result == expected)
                        << c.what << ", " << MethodName(method) << (portable ? ", portable, " : ", best, ") << threads
                        << " threads, " << Describe(s) << ", first difference " << FirstDifference(expected, result);
                }
            }
    }
}

// An area inside the picture, so that the cells its windows reach round it
// are the picture's own rather than the zero border: a lone 0 on the edge of
// that reach (its top or bottom row, its left or right column, the farthest
// cell a window of the area's band and strip takes in) must be left out of
// the medians of the windows that hold it, and every cell up to that edge
// must be read from the picture.
TEST(FastKernelMethods, AnAreaInsideThePictureReadsItsWholeReach)
{
    constexpr int kSide = 64, kFirst = 16, kEnd = 48;  // one band, one strip
    struct Case {
        const char* what;
        int maskSize;
        int zeroRow, zeroColumn;  // -1: no zero
    };
    const auto reach = [](int maskSize, int side) {
        return side == 0 ? kFirst - maskSize / 2 : kEnd - 1 + maskSize / 2;
    };
    const Case cases[] = {
        {"no zero", 21, -1, -1},
        {"a 0 on the top row of the reach", 5, reach(5, 0), 30},
        {"a 0 on the bottom row of the reach", 5, reach(5, 1), 30},
        {"a 0 in the left column of the reach", 5, 30, reach(5, 0)},
        {"a 0 in the right column of the reach", 5, 30, reach(5, 1)},
        {"a 0 on the bottom row of the largest reach", 21, reach(21, 1), 30},
        {"a 0 in the right column of the largest reach", 21, 30, reach(21, 1)},
    };
    Rng rng(4848);
    for (const Case& c : cases) {
        T2DByteArray grid = RandomGrid(rng, Contents()[6], kSide, kSide);
        for (auto& row : grid)
            for (std::uint8_t& cell : row)
                cell = std::max<std::uint8_t>(cell, 1);
        if (c.zeroRow >= 0)
            grid[c.zeroRow][c.zeroColumn] = 0;
        // No growth: every pixel keeps the initial size, which the column
        // histograms serve when they are planned or forced.
        const FilterSettings s = Settings(kMaskSquare, c.maskSize, 0);
        const T2DByteArray expected = PlainPass(grid, s);
        for (MedianMethod method : {MedianMethod::Planned, MedianMethod::ColumnHistogram, MedianMethod::Search})
            for (bool portable : {false, true}) {
                ForcedKernel forced(method, portable);
                FastKernelScratch scratch;
                const T2DByteArray result = FastArea(grid, s, scratch, kFirst, kEnd, kFirst, kEnd);
                for (int r = 0; r < kSide; ++r)
                    for (int q = 0; q < kSide; ++q) {
                        const bool inArea = r >= kFirst && r < kEnd && q >= kFirst && q < kEnd;
                        ASSERT_EQ(result[r][q], inArea ? expected[r][q] : 7)
                            << c.what << ", " << MethodName(method) << (portable ? ", portable, " : ", best, ")
                            << Describe(s) << ", at (row " << r << ", column " << q << ")";
                    }
            }
    }
}

// Each thread keeps its kernel memory from run to run; what a run leaves in
// its column histograms must not reach the next. A first run whose top band
// is flat (served by the histograms of the largest square) and whose band
// below is noisy (served by none), then runs of the same size whose flat
// band is another: the second band, flat now, must count its histograms
// afresh.
TEST(FastKernelMethods, ColumnHistogramsLeftByOneRunDoNotReachTheNext)
{
    constexpr int kHeight = 96, kWidth = 40, kBand = 32;
    Rng rng(963);
    const auto layered = [&](int flatBand) {
        T2DByteArray grid = MakeGrid(kHeight, kWidth);
        for (int r = 0; r < kHeight; ++r)
            for (int q = 0; q < kWidth; ++q)
                grid[r][q] = static_cast<std::uint8_t>(r / kBand == flatBand ? 90 + Uniform(rng, -2, 2)
                                                                             : Uniform(rng, 1, 255));
        return grid;
    };
    const FilterSettings s = Settings(kMaskSquare, 3, 50);
    for (bool portable : {false, true}) {
        ForcedKernel forced(MedianMethod::Planned, portable);
        for (int flatBand : {0, 1, 2}) {
            const T2DByteArray grid = layered(flatBand);
            T2DByteArray source = grid, result = grid;
            FilterImage(source, result, kHeight, kWidth, s, nullptr, 1);
            const T2DByteArray expected = PlainPass(grid, s);
            ASSERT_TRUE(result == expected) << "flat band " << flatBand << (portable ? ", portable" : ", best")
                                            << ", first difference " << FirstDifference(expected, result);
        }
    }
}

TEST(FilterImageThreads, GiveTheSameResultAsThePlainRoutine)
{
    Rng rng(7);
    for (int trial = 0; trial < 24; ++trial) {
        const Content& content = Contents()[trial % Contents().size()];
        const auto [height, width] = trial % 3 == 0 ? std::pair{Uniform(rng, 40, 70), Uniform(rng, 20, 70)}
                                                    : RandomSize(rng);
        const FilterSettings s = Settings(trial % 2 == 0 ? kMaskSquare : kMaskCross, 2 * Uniform(rng, 1, 10) + 1,
                                          std::vector<int>{0, 1, 49, 50, 51, 99, 100}[Uniform(rng, 0, 6)],
                                          Uniform(rng, 1, 4));
        const T2DByteArray grid = RandomGrid(rng, content, height, width);
        T2DByteArray expected = grid;
        for (int pass = 0; pass < s.PassNum; ++pass)
            expected = PlainPass(expected, s);
        for (int threads : {1, 2, 5}) {
            T2DByteArray source = grid;
            T2DByteArray result = grid;
            FilterImage(source, result, height, width, s, nullptr, threads);
            ASSERT_EQ(result, expected) << Describe(s) << ", " << content.name << ", " << height << "x" << width << ", "
                                        << threads << " threads, first difference "
                                        << FirstDifference(expected, result);
        }
    }
}

// Grids not made from a picture, with rows of other lengths than `width`:
// each cell within `height` and `width` that the grids have is the plain
// routine's, nothing else is touched, and the progress still ends at 100.
class ThreadRecordingSinkForGrids : public ProgressSink {
public:
    void Report(int percent) override { percents.push_back(percent); }
    std::vector<int> percents;
};

TEST(FilterImageGrids, UnevenRowsGetThePlainRoutineWithinTheirBounds)
{
    struct Case {
        const char* name;
        std::vector<int> rowLengths;
        int height, width;
    };
    const Case cases[] = {
        {"a longer row", {5, 7, 5}, 3, 5},
        {"a shorter row", {5, 2, 5, 5}, 4, 5},
        {"an empty row", {4, 0, 4}, 3, 4},
        {"fewer rows than height", {3, 3}, 4, 3},
    };
    Rng rng(3);
    for (const Case& c : cases) {
        T2DByteArray grid;
        for (int length : c.rowLengths) {
            grid.emplace_back(length);
            for (auto& v : grid.back())
                v = static_cast<std::uint8_t>(Uniform(rng, 90, 110));
        }
        for (int threads : {1, 4}) {
            const FilterSettings s = Settings(kMaskSquare, 3, 50, 2);
            // The plain routine within `height` rows and `width` columns.
            auto pass = [&](const T2DByteArray& input) {
                T2DByteArray output = input;
                for (int r = 0; r < std::min<int>(c.height, static_cast<int>(input.size())); ++r)
                    for (int q = 0; q < std::min<int>(c.width, static_cast<int>(input[r].size())); ++q)
                        output[r][q] = AdaptiveMedianPixel(input, q, r, s.MaskType, s.MaskSize, s.Porog);
                return output;
            };
            const T2DByteArray expected = pass(pass(grid));
            T2DByteArray source = grid;
            T2DByteArray result = grid;
            ThreadRecordingSinkForGrids sink;
            FilterImage(source, result, c.height, c.width, s, &sink, threads);
            EXPECT_EQ(result, expected) << c.name << ", " << threads << " threads";
            ASSERT_FALSE(sink.percents.empty()) << c.name;
            EXPECT_EQ(sink.percents.back(), 100) << c.name;
        }
    }
}

// Records what the run reports, and on which thread.
class ThreadRecordingSink : public ProgressSink {
public:
    void Report(int percent) override
    {
        percents.push_back(percent);
        onCallingThread = onCallingThread && std::this_thread::get_id() == caller;
    }
    std::vector<int> percents;
    std::thread::id caller = std::this_thread::get_id();
    bool onCallingThread = true;
};

TEST(FilterImageThreads, ReportProgressOnTheCallingThreadUpToExactly100)
{
    struct Case {
        int height, width, passes, threads;
    };
    const Case cases[] = {{200, 150, 3, 4}, {1, 1, 1, 8}, {9, 1, 2, 3}, {64, 64, 1, 64}};
    Rng rng(11);
    for (const Case& c : cases) {
        const T2DByteArray grid = RandomGrid(rng, Contents()[0], c.height, c.width);
        T2DByteArray source = grid;
        T2DByteArray result = grid;
        ThreadRecordingSink sink;
        FilterImage(source, result, c.height, c.width, Settings(kMaskSquare, 3, 50, c.passes), &sink, c.threads);
        ASSERT_FALSE(sink.percents.empty());
        EXPECT_TRUE(std::is_sorted(sink.percents.begin(), sink.percents.end()))
            << c.height << "x" << c.width << ", " << c.threads << " threads";
        EXPECT_GE(sink.percents.front(), 0);
        EXPECT_EQ(sink.percents.back(), 100);
        EXPECT_TRUE(sink.onCallingThread);
    }
}

// A run started from inside another run's progress report (a user
// interface processing its events there) finds the threads busy; it must
// still finish, on its own calling thread, with the right pixels, and
// report after each of its pieces with that piece counted (each piece of
// this 100 x 512 picture is 4 % of its two passes).
TEST(FilterImageThreads, ARunStartedFromAReportStillFinishes)
{
    class Recorder : public ProgressSink {
    public:
        void Report(int percent) override { percents.push_back(percent); }
        std::vector<int> percents;
    };
    class NestingSink : public ProgressSink {
    public:
        void Report(int) override
        {
            if (nested)
                return;
            nested = true;
            Rng rng(5);
            const T2DByteArray grid = RandomGrid(rng, Contents()[1], 100, 512);
            T2DByteArray source = grid;
            result = grid;
            FilterImage(source, result, 100, 512, Settings(kMaskSquare, 3, 50, 2), &inner, 4);
            expected = PlainPass(PlainPass(grid, Settings(kMaskSquare, 3, 50)), Settings(kMaskSquare, 3, 50));
        }
        bool nested = false;
        T2DByteArray result, expected;
        Recorder inner;
    };
    Rng rng(6);
    const T2DByteArray grid = RandomGrid(rng, Contents()[0], 300, 200);
    T2DByteArray source = grid;
    T2DByteArray result = grid;
    NestingSink sink;
    FilterImage(source, result, 300, 200, Settings(kMaskSquare, 3, 50, 1), &sink, 4);
    ASSERT_TRUE(sink.nested);
    EXPECT_EQ(sink.result, sink.expected);
    const std::vector<int>& inner = sink.inner.percents;
    ASSERT_GT(inner.size(), 10u);
    EXPECT_GT(inner.front(), 0) << "the first report without the first piece";
    EXPECT_EQ(inner.back(), 100);
    EXPECT_TRUE(std::adjacent_find(inner.begin(), inner.end(), std::greater_equal<>()) == inner.end())
        << "a report without the piece before it";
    EXPECT_EQ(result, PlainPass(grid, Settings(kMaskSquare, 3, 50)));
}

// A sink that fails (an exception from the user interface's event
// processing) ends the run with that exception, on the calling thread, and
// leaves the threads ready for the next run.
TEST(FilterImageThreads, AFailingSinkEndsTheRunAndTheNextRunWorks)
{
    struct Failure {};
    class FailingSink : public ProgressSink {
    public:
        void Report(int) override
        {
            if (++calls == 2)
                throw Failure{};
        }
        int calls = 0;
    };
    Rng rng(8);
    const T2DByteArray grid = RandomGrid(rng, Contents()[1], 400, 300);
    for (int threads : {1, 4}) {
        T2DByteArray source = grid;
        T2DByteArray result = grid;
        FailingSink sink;
        EXPECT_THROW(FilterImage(source, result, 400, 300, Settings(kMaskSquare, 21, 50, 3), &sink, threads), Failure)
            << threads << " threads";
    }
    T2DByteArray source = grid;
    T2DByteArray result = grid;
    FilterImage(source, result, 400, 300, Settings(kMaskSquare, 3, 50, 1), nullptr, 4);
    EXPECT_EQ(result, PlainPass(grid, Settings(kMaskSquare, 3, 50)));
}

}  // namespace
}  // namespace orbelt

namespace orbelt {
namespace {

// The picture held in one block, row by row at `stride` bytes (negative:
// bottom row first), with `gap` bytes of 0xEE after each row that nothing
// may read into the result or overwrite.
struct PlaneCopy {
    std::vector<std::uint8_t> bytes;
    PixelPlane plane;
};

PlaneCopy ToPlane(const T2DByteArray& grid, int width, int gap, bool bottomUp)
{
    const int height = static_cast<int>(grid.size());
    const std::ptrdiff_t pitch = width + gap;
    PlaneCopy copy{std::vector<std::uint8_t>(static_cast<std::size_t>(pitch * height), 0xEE), {}};
    std::uint8_t* first = bottomUp ? copy.bytes.data() + (height - 1) * pitch : copy.bytes.data();
    copy.plane = PixelPlane{first, bottomUp ? -pitch : pitch, width, height};
    for (int r = 0; r < height; ++r)
        std::copy(grid[r].begin(), grid[r].end(), copy.plane.Row(r));
    return copy;
}

T2DByteArray FromPlane(const PixelPlane& plane)
{
    T2DByteArray grid = MakeGrid(plane.height, plane.width);
    for (int r = 0; r < plane.height; ++r)
        std::copy_n(plane.Row(r), plane.width, grid[r].begin());
    return grid;
}

bool GapsUntouched(const PlaneCopy& copy)
{
    const std::ptrdiff_t pitch = std::abs(copy.plane.stride);
    for (std::size_t i = 0; i < copy.bytes.size(); ++i)
        if (static_cast<std::ptrdiff_t>(i % pitch) >= copy.plane.width && copy.bytes[i] != 0xEE)
            return false;
    return true;
}

// Planes padded or bottom-up, with one or more passes and threads, give
// what the grids give; with one pass the work plane is left as it was.
TEST(FilterPlanes, GiveWhatTheGridsGiveInEveryLayout)
{
    Rng rng(2005);
    for (int trial = 0; trial < 16; ++trial) {
        const Content& content = Contents()[trial % Contents().size()];
        const auto [height, width] = trial % 4 == 0 ? std::pair{Uniform(rng, 40, 70), Uniform(rng, 20, 70)}
                                                    : RandomSize(rng);
        const FilterSettings s = Settings(trial % 2 == 0 ? kMaskSquare : kMaskCross, 2 * Uniform(rng, 1, 10) + 1,
                                          std::vector<int>{0, 1, 50, 99}[Uniform(rng, 0, 3)], 1 + trial % 3);
        const T2DByteArray grid = RandomGrid(rng, content, height, width);
        T2DByteArray expected = grid;
        T2DByteArray expectedResult = grid;
        FilterImage(expected, expectedResult, height, width, s, nullptr, 1);
        for (int threads : {1, 3}) {
            const bool bottomUp = trial % 2 == 1;
            PlaneCopy work = ToPlane(grid, width, trial % 3, bottomUp);
            PlaneCopy result = ToPlane(MakeGrid(height, width, 9), width, trial % 3 + 1, !bottomUp);
            EXPECT_EQ(FilterPlanes(work.plane, result.plane, s, nullptr, threads), RunEnd::Finished);
            const T2DByteArray actual = FromPlane(result.plane);
            ASSERT_EQ(actual, expectedResult)
                << Describe(s) << ", " << content.name << ", " << height << "x" << width << ", " << threads
                << " threads, first difference " << FirstDifference(expectedResult, actual);
            EXPECT_TRUE(GapsUntouched(work) && GapsUntouched(result));
            if (s.PassNum == 1) {
                EXPECT_EQ(FromPlane(work.plane), grid);
            }
        }
    }
}

// Records which rows a run told of, and whether each already held its
// final value then; told from several threads at once.
class RowsRecorder : public FinishedRows {
public:
    RowsRecorder(const T2DByteArray& expected, const PixelPlane& result)
        : expected_(expected), result_(result), told_(expected.size())
    {
    }
    void RowsFinished(int firstRow, int endRow) override
    {
        for (int row = firstRow; row < endRow; ++row) {
            told_[static_cast<std::size_t>(row)].fetch_add(1);
            if (!std::equal(expected_[row].begin(), expected_[row].end(), result_.Row(row)))
                notFinal.fetch_add(1);
        }
    }
    // Rows told of other than once.
    int RowsNotToldOnce() const
    {
        return static_cast<int>(std::count_if(told_.begin(), told_.end(), [](const auto& n) { return n != 1; }));
    }
    std::atomic<int> notFinal{0};

private:
    const T2DByteArray& expected_;
    PixelPlane result_;
    std::vector<std::atomic<int>> told_;
};

// Every row is told of exactly once, and only once it holds its final
// value, and the result is the same alone and with workers: after odd and
// even numbers of passes (the latter final only once copied), in pictures
// of many bands and strips, and for settings the plain routine serves.
TEST(FilterPlanes, TellOfEveryRowOnceItIsFinal)
{
    struct Case {
        int height, width;
        FilterSettings settings;
    };
    const int wide = 2 * FastKernelStripColumns() + 37;
    const Case cases[] = {
        {1, 1, Settings(kMaskSquare, 3, 50, 1)},
        {5, 3, Settings(kMaskCross, 5, 20, 2)},
        {70, wide, Settings(kMaskSquare, 3, 50, 1)},
        {70, wide, Settings(kMaskCross, 7, 30, 2)},
        {700, 61, Settings(kMaskSquare, 3, 50, 3)},
        {130, 90, Settings(kMaskSquare, 23, 50, 1)},
        // Enough bands that workers claim several of a strip at a time.
        {1100, wide, Settings(kMaskSquare, 3, 50, 1)},
        {1100, wide, Settings(kMaskSquare, 5, 40, 2)},
    };
    Rng rng(77);
    for (const Case& c : cases) {
        const T2DByteArray grid = RandomGrid(rng, Contents()[0], c.height, c.width);
        T2DByteArray source = grid, expected = grid;
        FilterImage(source, expected, c.height, c.width, c.settings, nullptr, 1);
        for (int threads : {1, 4}) {
            PlaneCopy work = ToPlane(grid, c.width, 0, false);
            PlaneCopy result = ToPlane(MakeGrid(c.height, c.width, 9), c.width, 0, false);
            RowsRecorder recorder(expected, result.plane);
            EXPECT_EQ(FilterPlanes(work.plane, result.plane, c.settings, nullptr, threads, &recorder),
                      RunEnd::Finished);
            const std::string where = Describe(c.settings) + ", " + std::to_string(c.height) + "x" +
                                      std::to_string(c.width) + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(recorder.RowsNotToldOnce(), 0) << where;
            EXPECT_EQ(recorder.notFinal.load(), 0) << where;
            const T2DByteArray filtered = FromPlane(result.plane);
            EXPECT_TRUE(filtered == expected) << where << ", first difference " << FirstDifference(expected, filtered);
        }
    }
}

// With workers the calling thread filters pieces too rather than waiting
// for them: a picture one strip wide, whose every piece is one band, so
// that the thread that filtered a band is the one that tells of it. A thread
// that has told of its first band waits for the other side to tell of one
// (up to a deadline), so that neither side can take all the bands while the
// other is not yet running, as on a busy machine.
TEST(FilterImageThreads, TheCallingThreadFiltersPartOfThePictureToo)
{
    class Threads : public FinishedRows {
    public:
        void RowsFinished(int, int) override
        {
            const bool byTheCaller = std::this_thread::get_id() == caller;
            std::unique_lock lock(mutex);
            ++(byTheCaller ? byCaller : byWorkers);
            changed.notify_all();
            changed.wait_until(lock, deadline, [&] { return (byTheCaller ? byWorkers : byCaller) > 0; });
        }
        const std::thread::id caller = std::this_thread::get_id();
        const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                               std::chrono::seconds(10);
        std::mutex mutex;
        std::condition_variable changed;
        int byCaller = 0, byWorkers = 0;
    };
    const int width = FastKernelStripColumns(), height = 64 * FastKernelBandRows();
    Rng rng(78);
    const T2DByteArray grid = RandomGrid(rng, Contents()[0], height, width);
    PlaneCopy work = ToPlane(grid, width, 0, false);
    PlaneCopy result = ToPlane(MakeGrid(height, width, 9), width, 0, false);
    Threads told;
    ASSERT_EQ(FilterPlanes(work.plane, result.plane, Settings(kMaskSquare, 3, 50, 1), nullptr, 4, &told),
              RunEnd::Finished);
    EXPECT_GT(told.byCaller, 0);
    EXPECT_GT(told.byWorkers, 0);
}

// A failure in the code told of finished rows (a write that runs out of
// memory) ends the run and leaves FilterPlanes, from a worker too.
TEST(FilterPlanes, PassOnAFailureOfTheCodeToldOfFinishedRows)
{
    class Failing : public FinishedRows {
    public:
        void RowsFinished(int, int) override { throw std::bad_alloc(); }
    } failing;
    Rng rng(78);
    const int height = 400, width = 300;
    const T2DByteArray grid = RandomGrid(rng, Contents()[0], height, width);
    for (int threads : {1, 4}) {
        PlaneCopy work = ToPlane(grid, width, 0, false);
        PlaneCopy result = ToPlane(grid, width, 0, false);
        EXPECT_THROW(
            FilterPlanes(work.plane, result.plane, Settings(kMaskSquare, 3, 50, 1), nullptr, threads, &failing),
            std::bad_alloc)
            << threads << " threads";
    }
}

// A sink that asks to stop once it has been asked `answerAfter` times, and
// counts the reports that come after that.
class StoppingSink : public ProgressSink {
public:
    explicit StoppingSink(int answerAfter) : answerAfter_(answerAfter) {}
    void Report(int percent) override { last = percent; }
    bool CancelRequested() override { return ++asked > answerAfter_; }
    int asked = 0;
    int last = -1;

private:
    int answerAfter_;
};

// A run told to stop ends early with RunEnd::Cancelled, on the grids and on
// planes, alone and with workers, and never reports 100; a sink that never
// asks lets it finish.
TEST(FilterCancellation, StopsTheRunWhenTheSinkAsks)
{
    const int height = 600, width = 300;
    Rng rng(11);
    const T2DByteArray grid = RandomGrid(rng, Contents()[0], height, width);
    struct Case {
        int threads;
        int answerAfter;
        bool planes;
    };
    for (const Case c : {Case{1, 0, false}, Case{1, 3, false}, Case{4, 0, false}, Case{4, 2, false}, Case{1, 2, true},
                         Case{4, 1, true}}) {
        StoppingSink sink(c.answerAfter);
        const FilterSettings s = Settings(kMaskSquare, 3, 50, 20);
        RunEnd end;
        if (c.planes) {
            PlaneCopy work = ToPlane(grid, width, 0, false);
            PlaneCopy result = ToPlane(grid, width, 0, false);
            end = FilterPlanes(work.plane, result.plane, s, &sink, c.threads);
        } else {
            T2DByteArray source = grid, result = grid;
            end = FilterImage(source, result, height, width, s, &sink, c.threads);
        }
        EXPECT_EQ(end, RunEnd::Cancelled) << c.threads << " threads, stop after " << c.answerAfter;
        EXPECT_LT(sink.last, 100);
        // One band at a time: the run stops within a pass, not after all 20.
        EXPECT_LT(sink.last, 10) << c.threads << " threads";
    }
    class NeverStops : public ProgressSink {
    public:
        void Report(int percent) override { last = percent; }
        int last = -1;
    } sink;
    T2DByteArray source = grid, result = grid;
    EXPECT_EQ(FilterImage(source, result, height, width, Settings(kMaskSquare, 3, 50, 1), &sink, 4), RunEnd::Finished);
    EXPECT_EQ(sink.last, 100);
}

// A lone thread asks again after each strip-wide piece, not only after
// whole rows: a picture wider than it is tall still stops within its first
// strips.
TEST(FilterCancellation, StopsAWidePictureWithinItsFirstStrips)
{
    const int height = 40, width = 16 * FastKernelStripColumns();
    Rng rng(12);
    const T2DByteArray grid = RandomGrid(rng, Contents()[0], height, width);
    StoppingSink sink(2);
    T2DByteArray source = grid, result = grid;
    EXPECT_EQ(FilterImage(source, result, height, width, Settings(kMaskSquare, 3, 50, 1), &sink, 1), RunEnd::Cancelled);
    EXPECT_EQ(sink.asked, 3);
    EXPECT_LE(sink.last, 2 * 100 / 16);  // two strips of sixteen done
}

}  // namespace
}  // namespace orbelt
