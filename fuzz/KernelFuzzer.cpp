// SPDX-License-Identifier: GPL-3.0-or-later
// Turns arbitrary bytes into a grid and filter settings, runs the engine
// (the fast kernel, with a median method forced or not, on one or more
// threads, for any processor or the best this one has) and checks that
// every pixel is the plain routine's.
//
// Input: byte 0 mask shape (bit 0), portable code (bit 1), method (bits
// 2-4), threads (bits 5-6); byte 1 initial size (0 .. 22); byte 2 the
// threshold (0 .. 100, or beyond for the values no dialog produces); byte 3
// the height (1 .. 48, fewer for wide grids); bytes 4-5 the width (1 .. 300); the rest the pixels,
// row by row, repeated to fill the grid (all 0 when there are none).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/FastKernel.h"
#include "engine/FilterImage.h"
#include "engine/unRoutine.h"

namespace {

constexpr int kHeaderBytes = 6;
constexpr int kMostRows = 48;
constexpr int kMostColumns = 300;  // wider than one strip of the kernel
// The plain routine is slow: larger grids are cut to this many cells (a
// grid wider than a strip keeps some 20 rows, more than a piece of work's 16).
constexpr int kMostCells = 6000;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orbelt;
    if (size < kHeaderBytes)
        return 0;
    FilterSettings s;
    s.MaskType = (data[0] & 1) ? kMaskCross : kMaskSquare;
    const bool portable = (data[0] & 2) != 0;
    const auto method = static_cast<MedianMethod>((data[0] >> 2) % 5);
    const int threads = 1 + (data[0] >> 5) % 3;
    s.MaskSize = static_cast<std::int16_t>(data[1] % 23);
    s.Porog = static_cast<std::int16_t>(data[2] <= 200 ? data[2] / 2 : (data[2] - 200) * 600);
    const int width = 1 + ((data[4] << 8) | data[5]) % kMostColumns;
    const int height = std::min(1 + data[3] % kMostRows, std::max(1, kMostCells / width));
    const std::uint8_t* pixels = data + kHeaderBytes;
    const std::size_t count = size - kHeaderBytes;

    T2DByteArray grid = MakeGrid(height, width);
    std::size_t next = 0;
    for (auto& row : grid)
        for (auto& cell : row) {
            cell = count > 0 ? pixels[next % count] : 0;
            ++next;
        }

    T2DByteArray expected = grid;
    for (int r = 0; r < height; ++r)
        for (int q = 0; q < width; ++q)
            expected[r][q] = AdaptiveMedianPixel(grid, q, r, s.MaskType, s.MaskSize, s.Porog);

    ForceMedianMethod(method);
    UsePortableKernelOnly(portable);
    T2DByteArray source = grid, result = grid;
    FilterImage(source, result, height, width, s, nullptr, threads);
    Require(result == expected);
    return 0;
}
