// Throughput of the filtering run on a 512 x 512 photograph-like image.
// Reported as pixels per second (items_per_second).
#include <benchmark/benchmark.h>

#include "BenchImages.h"
#include "engine/FilterImage.h"

namespace {

using orbelt::FilterSettings;

void FilterRun(benchmark::State& state)
{
    const int side = 512;
    const orbelt::T2DByteArray image = orbelt::bench::SyntheticImage(side, side);
    FilterSettings settings;
    settings.MaskType = static_cast<std::int16_t>(state.range(0));
    settings.MaskSize = static_cast<std::int16_t>(state.range(1));
    settings.Porog = 50;
    settings.PassNum = 1;
    const int threads = static_cast<int>(state.range(2));
    for (auto _ : state) {
        orbelt::T2DByteArray source = image;
        orbelt::T2DByteArray result = image;
        orbelt::FilterImage(source, result, side, side, settings, nullptr, threads);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetLabel(std::string(settings.MaskType == 1 ? "square" : "cross") + " n0=" +
                   std::to_string(settings.MaskSize) + " threads=" + std::to_string(threads));
}

BENCHMARK(FilterRun)
    ->ArgNames({"mask", "n0", "threads"})
    ->Args({1, 3, 1})
    ->Args({2, 3, 1})
    ->Args({1, 21, 1})
    ->Args({2, 21, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
