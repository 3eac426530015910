// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the filtering run on a 512 x 512 photograph-like image, and
// of the plain per-pixel routine on the same image for comparison.
// Reported as pixels per second (items_per_second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

#include "BenchImages.h"
#include "engine/FilterImage.h"
#include "engine/unRoutine.h"

namespace {

using orbelt::FilterSettings;

constexpr int kSide = 512;

FilterSettings Settings(const benchmark::State& state)
{
    FilterSettings settings;
    settings.MaskType = static_cast<std::int16_t>(state.range(0));
    settings.MaskSize = static_cast<std::int16_t>(state.range(1));
    settings.Porog = 50;
    settings.PassNum = 1;
    return settings;
}

std::string Label(const FilterSettings& settings)
{
    return std::string(settings.MaskType == orbelt::kMaskSquare ? "square" : "cross") +
           " n0=" + std::to_string(settings.MaskSize);
}

void FilterRun(benchmark::State& state)
{
    const orbelt::T2DByteArray image = orbelt::bench::SyntheticImage(kSide, kSide);
    const FilterSettings settings = Settings(state);
    const int threads = static_cast<int>(state.range(2));
    for (auto _ : state) {
        orbelt::T2DByteArray source = image;
        orbelt::T2DByteArray result = image;
        orbelt::FilterImage(source, result, kSide, kSide, settings, nullptr, threads);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.SetLabel(Label(settings) + " threads=" + std::to_string(threads));
}

// The plain routine for every pixel, as the engine ran before it had a fast
// kernel: the yardstick for the speed-up.
void PlainRoutine(benchmark::State& state)
{
    const orbelt::T2DByteArray image = orbelt::bench::SyntheticImage(kSide, kSide);
    const FilterSettings settings = Settings(state);
    orbelt::T2DByteArray result = image;
    for (auto _ : state) {
        for (int r = 0; r < kSide; ++r)
            for (int q = 0; q < kSide; ++q)
                result[r][q] = orbelt::AdaptiveMedianPixel(image, q, r, settings.MaskType, settings.MaskSize,
                                                           settings.Porog);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.SetLabel(Label(settings) + " plain");
}

void ShapesAndSizes(benchmark::internal::Benchmark* b)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 8, all})
        for (int mask : {1, 2})
            for (int n0 : {3, 21})
                b->Args({mask, n0, threads});
}

BENCHMARK(FilterRun)
    ->ArgNames({"mask", "n0", "threads"})
    ->Apply(ShapesAndSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PlainRoutine)
    ->ArgNames({"mask", "n0"})
    ->Args({1, 3})
    ->Args({1, 21})
    ->Args({2, 3})
    ->Args({2, 21})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
