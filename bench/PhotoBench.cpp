// SPDX-License-Identifier: GPL-3.0-or-later
// Times the filter alone (not the file reading) on one 8-bit BMP photograph
// and prints the throughput. Used by bench/run-benchmarks.sh.
//
//   photo_bench FILE [--mask square|cross] [--size N] [--threshold P]
//               [--threads N] [--plain] [--crop N] [--repeat N] [--apart N]
//
// --plain runs the plain per-pixel routine instead of the engine, on the
// centre crop of --crop N x N pixels when given (it is slow).
// --apart N runs N one-thread filters at once, each on a copy of its own,
// --repeat times over, and prints their pixels over the whole time taken:
// what N cores of this machine give one-thread work, the ceiling of N
// threads in one run.
// Output: one line "megapixels_per_second=X pixels=N seconds=S
// processor_ns_per_pixel=P", P the processor time of all the process's
// threads while filtering, over all the calls, per pixel filtered.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "GreyPhoto.h"
#include "engine/FilterImage.h"
#include "engine/unRoutine.h"

namespace {

// Processor time of every thread of the process so far, in seconds.
double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

orbelt::T2DByteArray CentreCrop(const orbelt::T2DByteArray& grid, int side)
{
    const int height = static_cast<int>(grid.size()), width = static_cast<int>(grid[0].size());
    const int h = std::min(side, height), w = std::min(side, width);
    const int top = (height - h) / 2, left = (width - w) / 2;
    orbelt::T2DByteArray crop = orbelt::MakeGrid(h, w);
    for (int r = 0; r < h; ++r)
        std::copy_n(grid[top + r].begin() + left, w, crop[r].begin());
    return crop;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FILE [--mask square|cross] [--size N] [--threshold P] "
                     "[--threads N] [--plain] [--crop N] [--repeat N] [--apart N]\n",
                     argv[0]);
        return 2;
    }
    orbelt::FilterSettings settings;
    int threads = 1, crop = 0, repeat = 3, apart = 0;
    bool plain = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--mask")
            settings.MaskType = value() == "cross" ? orbelt::kMaskCross : orbelt::kMaskSquare;
        else if (arg == "--size")
            settings.MaskSize = static_cast<std::int16_t>(std::stoi(value()));
        else if (arg == "--threshold")
            settings.Porog = static_cast<std::int16_t>(std::stoi(value()));
        else if (arg == "--threads")
            threads = std::stoi(value());
        else if (arg == "--crop")
            crop = std::stoi(value());
        else if (arg == "--repeat")
            repeat = std::max(1, std::stoi(value()));
        else if (arg == "--apart")
            apart = std::stoi(value());
        else if (arg == "--plain")
            plain = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    std::optional<orbelt::T2DByteArray> image = orbelt::bench::ReadGreyPhoto(argv[1]);
    if (!image)
        return 1;
    if (crop > 0)
        image = CentreCrop(*image, crop);
    const int height = static_cast<int>(image->size()), width = static_cast<int>((*image)[0].size());

    const double pixels = static_cast<double>(height) * width;
    if (apart > 0) {
        std::vector<orbelt::T2DByteArray> sources(static_cast<std::size_t>(apart), *image);
        std::vector<orbelt::T2DByteArray> results = sources;
        const double processorStart = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> runs;
        for (int k = 0; k < apart; ++k)
            runs.emplace_back([&, k] {
                for (int r = 0; r < repeat; ++r)
                    orbelt::FilterImage(sources[static_cast<std::size_t>(k)], results[static_cast<std::size_t>(k)],
                                        height, width, settings, nullptr, 1);
            });
        for (std::thread& run : runs)
            run.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double all = pixels * apart * repeat;
        std::printf("megapixels_per_second=%.3f pixels=%.0f seconds=%.6f processor_ns_per_pixel=%.3f\n",
                    all / seconds / 1e6, all, seconds, (ProcessorSeconds() - processorStart) / all * 1e9);
        return 0;
    }
    double best = 1e300, processor = 0;
    for (int k = 0; k < repeat; ++k) {
        orbelt::T2DByteArray source = *image;
        orbelt::T2DByteArray result = *image;
        const double processorStart = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (plain) {
            for (int r = 0; r < height; ++r)
                for (int q = 0; q < width; ++q)
                    result[r][q] = orbelt::AdaptiveMedianPixel(source, q, r, settings.MaskType, settings.MaskSize,
                                                               settings.Porog);
        } else {
            orbelt::FilterImage(source, result, height, width, settings, nullptr, threads);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += ProcessorSeconds() - processorStart;
        best = std::min(best, seconds);
        volatile std::uint8_t sink = result[height / 2][width / 2];
        (void)sink;
    }
    std::printf("megapixels_per_second=%.3f pixels=%.0f seconds=%.6f processor_ns_per_pixel=%.3f\n",
                pixels / best / 1e6, pixels, best, processor / (pixels * repeat) * 1e9);
    return 0;
}
