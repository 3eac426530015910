// SPDX-License-Identifier: GPL-3.0-or-later
// The fast kernel's growth test on its own (the code for any processor):
// the final window half-size of every pixel against the plain routine's
// growth loop, on grids narrower than a vector, one cell wide, across the
// seams of bands and strips, with centres of 0 beside the tile's margins,
// for both shapes and thresholds on both sides of the arithmetic's limit.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FilterSettings.h"
#include "engine/kernel/GrowthTest.h"
#include "engine/unRoutine.h"

namespace orbelt {
namespace {

namespace kernel = orbelt::kernel::portable;
using orbelt::kernel::kBandRows;
using orbelt::kernel::kStripColumns;
using orbelt::kernel::kTileMargin;
using Rng = std::mt19937;

// The half-size the plain routine's growth loop ends with.
int PlainFinalHalf(const T2DByteArray& grid, int row, int column, int maskType, int maskSize, int porog)
{
    const int height = static_cast<int>(grid.size()), width = static_cast<int>(grid[0].size());
    const std::uint8_t centre = grid[row][column];
    int n = maskSize;
    double s = 0;
    while (porog > s && n < kLargestMask) {
        const int h = (n - 1) / 2;
        for (int r = std::max(0, row - h); r <= std::min(height - 1, row + h); ++r)
            for (int q = std::max(0, column - h); q <= std::min(width - 1, column + h); ++q) {
                const bool inShape = maskType == kMaskSquare || r == row || q == column;
                if (inShape && (r != row || q != column))
                    s = Max(s, RelativeDifference(centre, grid[r][q]));
            }
        if (porog > s)
            n += kMaskStep;
        else if (n > maskSize)
            n -= kMaskStep;
    }
    return (n - 1) / 2;
}

struct Buffers {
    kernel::Strip strip;
    kernel::GrowthScratch growth;
};

// The kernel's half-sizes for the whole grid, band by band and strip by strip.
std::vector<std::vector<int>> KernelHalves(const T2DByteArray& grid, int maskType, int maskSize, int porog)
{
    const int height = static_cast<int>(grid.size()), width = static_cast<int>(grid[0].size());
    std::vector<const std::uint8_t*> rows;
    for (const auto& row : grid)
        rows.push_back(row.data());
    orbelt::kernel::Job job;
    job.source.table = rows.data();
    job.height = height;
    job.width = width;
    job.maskType = maskType;
    job.initialHalf = (maskSize - 1) / 2;
    job.porog = porog;
    auto buffers = std::make_unique<Buffers>();
    kernel::Strip& strip = buffers->strip;
    std::vector<std::vector<int>> halves(height, std::vector<int>(width));
    for (int band = 0; band < height; band += kBandRows)
        for (int column = 0; column < width; column += kStripColumns) {
            strip.firstRow = band;
            strip.firstColumn = column;
            strip.rows = std::min(kBandRows, height - band);
            strip.columns = std::min(kStripColumns, width - column);
            kernel::GrowthTest(job, buffers->growth, strip);
            for (int r = 0; r < strip.rows; ++r)
                for (int q = 0; q < strip.columns; ++q)
                    halves[band + r][column + q] = strip.half[r][q];
        }
    return halves;
}

struct Content {
    const char* name;
    std::function<std::uint8_t(Rng&, int r, int q)> value;
};

// Rows and columns where the kernel's bands, strips and tile margins meet.
bool NearSeam(int i, int seam)
{
    const int m = i % seam;
    return m <= 1 || m == kTileMargin || m == kTileMargin + 1 || m >= seam - kTileMargin - 1;
}

const Content kContents[] = {
    // Windows of 0 and 1 pass by their maximum and fail on another 0.
    {"ones with zeros",
     [](Rng& rng, int, int) {
         const int roll = std::uniform_int_distribution<int>(0, 29)(rng);
         return static_cast<std::uint8_t>(roll == 0 ? 2 : roll < 4 ? 0 : 1);
     }},
    {"zeros in ones beside the seams",
     [](Rng& rng, int r, int q) {
         const bool seam = NearSeam(r, kBandRows) && NearSeam(q, kStripColumns);
         return static_cast<std::uint8_t>(seam && std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 0 : 1);
     }},
    {"flat with noise",
     [](Rng& rng, int, int) {
         return static_cast<std::uint8_t>(120 + std::uniform_int_distribution<int>(-4, 4)(rng));
     }},
    {"salt and pepper",
     [](Rng& rng, int r, int q) {
         const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
         return static_cast<std::uint8_t>(roll == 0 ? 0 : roll == 1 ? 255 : 60 + (r + 2 * q) % 9);
     }},
    {"anything",
     [](Rng& rng, int, int) { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng)); }},
};

TEST(WindowGrowth, EndsAtThePlainRoutinesHalfSize)
{
    struct Shape {
        int height, width;
    };
    // One cell; narrower than a vector; a vector and one more; across a
    // band's and a strip's seams, their margins and the grid's edges.
    const Shape shapes[] = {{1, 1}, {1, 33}, {33, 1}, {7, 31}, {3, 32}, {2, 33}, {40, 266}, {70, 300}};
    const int sizes[] = {1, 3, 5, 11, 19};
    const int porogs[] = {1, 50, 100, 101, 1000};
    Rng rng(90);
    for (const Shape& shape : shapes)
        for (const Content& content : kContents)
            for (int maskType : {kMaskSquare, kMaskCross}) {
                T2DByteArray grid = MakeGrid(shape.height, shape.width);
                for (int r = 0; r < shape.height; ++r)
                    for (int q = 0; q < shape.width; ++q)
                        grid[r][q] = content.value(rng, r, q);
                // Every setting on small grids, a few on the large ones.
                const bool large = shape.height * shape.width > 1000;
                for (int size : sizes)
                    for (int porog : porogs) {
                        if (large && std::uniform_int_distribution<int>(0, 7)(rng) != 0)
                            continue;
                        const auto halves = KernelHalves(grid, maskType, size, porog);
                        for (int r = 0; r < shape.height; ++r)
                            for (int q = 0; q < shape.width; ++q)
                                ASSERT_EQ(halves[r][q], PlainFinalHalf(grid, r, q, maskType, size, porog))
                                    << content.name << ", " << shape.height << "x" << shape.width
                                    << (maskType == kMaskCross ? ", cross" : ", square") << ", size " << size
                                    << ", Porog " << porog << ", at (" << r << ", " << q << ")";
                    }
            }
}

}  // namespace
}  // namespace orbelt
