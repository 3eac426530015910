// SPDX-License-Identifier: GPL-3.0-or-later
// Times the fast kernel's growth test alone (the final window half-size of
// every pixel, no medians) over one 8-bit BMP photograph, strip by strip of
// each band as the kernel does it, with the instruction set this file is
// compiled for (see bench/CMakeLists.txt). Made to be counted under
// valgrind --tool=callgrind as well as timed.
//
//   growth_bench FILE [--mask square|cross] [--size N] [--threshold P]
//                [--repeat N] [--dump OUT]
//
// --dump writes every pixel's final half-size, one byte each, row by row,
// so that two builds can be compared byte for byte.
// Output: one line "megapixels_per_second=X pixels=N seconds=S" and one with
// how many pixels end at each half-size.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GreyPhoto.h"
#include "engine/FilterSettings.h"
#include "engine/kernel/GrowthTest.h"

namespace {

namespace kernel = orbelt::kernel::ORBELT_KERNEL_ISA;
using orbelt::kernel::kBandRows;
using orbelt::kernel::kLargestHalf;
using orbelt::kernel::kStripColumns;

struct Buffers {
    kernel::Strip strip;
    kernel::GrowthScratch growth;
};

// Not inlined, so that a profile shows the growth test's own cost.
[[gnu::noinline]] void RunGrowthTest(const orbelt::kernel::Job& job, Buffers& buffers)
{
    kernel::GrowthTest(job, buffers.growth, buffers.strip);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FILE [--mask square|cross] [--size N] [--threshold P] [--repeat N] [--dump OUT]\n",
                     argv[0]);
        return 2;
    }
    orbelt::FilterSettings settings;
    int repeat = 3;
    const char* dump = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--mask")
            settings.MaskType = value == "cross" ? orbelt::kMaskCross : orbelt::kMaskSquare;
        else if (arg == "--size")
            settings.MaskSize = static_cast<std::int16_t>(std::stoi(value));
        else if (arg == "--threshold")
            settings.Porog = static_cast<std::int16_t>(std::stoi(value));
        else if (arg == "--repeat")
            repeat = std::max(1, std::stoi(value));
        else if (arg == "--dump")
            dump = argv[i];
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    const std::optional<orbelt::T2DByteArray> image = orbelt::bench::ReadGreyPhoto(argv[1]);
    if (!image)
        return 1;
    const int height = static_cast<int>(image->size()), width = static_cast<int>((*image)[0].size());
    std::vector<const std::uint8_t*> rows;
    for (const auto& row : *image)
        rows.push_back(row.data());

    orbelt::kernel::Job job;
    job.source.table = rows.data();
    job.height = height;
    job.width = width;
    job.maskType = settings.MaskType;
    job.initialHalf = (settings.MaskSize - 1) / 2;
    job.porog = settings.Porog;
    if (job.porog < 1 || job.initialHalf < 0 || job.initialHalf > orbelt::kernel::kLastMeasuredHalf) {
        std::fprintf(stderr, "these settings do not grow any window\n");
        return 2;
    }

    auto buffers = std::make_unique<Buffers>();
    kernel::Strip& strip = buffers->strip;
    std::vector<std::uint8_t> halves(static_cast<std::size_t>(height) * width);
    double best = 1e300;
    for (int k = 0; k < repeat; ++k) {
        const auto start = std::chrono::steady_clock::now();
        for (int band = 0; band < height; band += kBandRows)
            for (int column = 0; column < width; column += kStripColumns) {
                strip.firstRow = band;
                strip.firstColumn = column;
                strip.rows = std::min(kBandRows, height - band);
                strip.columns = std::min(kStripColumns, width - column);
                RunGrowthTest(job, *buffers);
                for (int r = 0; r < strip.rows; ++r)
                    std::copy_n(strip.half[r], strip.columns,
                                halves.begin() + static_cast<std::ptrdiff_t>(band + r) * width + column);
            }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::array<long long, kLargestHalf + 1> counts{};
    for (std::uint8_t h : halves)
        ++counts[h];
    const double pixels = static_cast<double>(height) * width;
    std::printf("megapixels_per_second=%.3f pixels=%.0f seconds=%.6f\n", pixels / best / 1e6, pixels, best);
    std::printf("half-sizes:");
    for (int h = 0; h <= kLargestHalf; ++h)
        std::printf(" %d:%lld", h, counts[h]);
    std::printf("\n");
    if (dump) {
        std::FILE* out = std::fopen(dump, "wb");
        if (!out || std::fwrite(halves.data(), 1, halves.size(), out) != halves.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "%s: cannot write\n", dump);
            return 1;
        }
    }
    return 0;
}
