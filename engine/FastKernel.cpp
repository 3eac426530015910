// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FastKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>

#include "engine/kernel/Dispatch.h"
#include "engine/kernel/Limits.h"

namespace orbelt {
namespace {

std::atomic<bool> portableOnly{false};
std::atomic<MedianMethod> forcedMethod{MedianMethod::Planned};

enum Isa { kPortable, kAvx2, kAvx512, kIsas };

Isa BestIsa()
{
#ifdef ORBELT_HAVE_X86_KERNELS
    static const Isa best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
            return kAvx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
            return kAvx2;
        return kPortable;
    }();
    return best;
#else
    return kPortable;
#endif
}

kernel::IsaKernel KernelFor(Isa isa)
{
    switch (isa) {
#ifdef ORBELT_HAVE_X86_KERNELS
    case kAvx512: return kernel::avx512::Kernel();
    case kAvx2: return kernel::avx2::Kernel();
#endif
    default: return kernel::portable::Kernel();
    }
}

}  // namespace

// Each instruction set's code has a scratch of its own, made when first used.
struct FastKernelScratch::Buffers {
    std::array<void*, kIsas> scratch{};

    ~Buffers()
    {
        for (int isa = 0; isa < kIsas; ++isa)
            if (scratch[isa])
                KernelFor(static_cast<Isa>(isa)).deleteScratch(scratch[isa]);
    }
};

FastKernelScratch::FastKernelScratch() : buffers_(std::make_unique<Buffers>()) {}
FastKernelScratch::~FastKernelScratch() = default;

bool FastKernelHandles(int maskType, int maskSize)
{
    // The half-size truncates as the plain routine computes it: 0 for 0, 1 and 2.
    return (maskType == kMaskSquare || maskType == kMaskCross) && maskSize >= 0 &&
           (maskSize - 1) / 2 <= kernel::kLargestHalf;
}

int FastKernelStripColumns()
{
    return kernel::kStripColumns;
}

int FastKernelBandRows()
{
    return kernel::kBandRows;
}

void UsePortableKernelOnly(bool portable)
{
    portableOnly = portable;
}

void ForceMedianMethod(MedianMethod method)
{
    forcedMethod = method;
}

void FilterRowsFast(const SourceRows& source, const ResultRows& result, int height, int width, int firstRow, int endRow,
                    const FilterSettings& settings, FastKernelScratch& scratch, KernelProgress* progress,
                    int firstColumn, int endColumn, ResultStores stores)
{
    assert(FastKernelHandles(settings.MaskType, settings.MaskSize));
    assert(height <= 0 || source[0] != result[0]);
    if (endColumn < 0)
        endColumn = width;
    assert(firstRow >= 0 && endRow <= height && firstColumn >= 0 && endColumn <= width);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;

    // The kernel's sums of rows and columns go a few hundred past an area.
    // On a picture wider or taller than kFramedSide it is given the picture
    // from kFrameMargin rows and columns before the area to kFrameMargin
    // after it (every cell the area's windows and growth tests can reach),
    // with the area's place in that frame, so that they stay far from the
    // largest int. (Framing every area cost 0.5-1 % of the speed.)
    constexpr int kFramedSide = 1 << 30;
    constexpr int kFrameMargin = 64;
    static_assert(kFrameMargin >= kernel::kLargestHalf);
    int top = 0, left = 0, bottom = height, right = width;
    if (height > kFramedSide || width > kFramedSide) {
        top = std::max(0, firstRow - kFrameMargin);
        left = std::max(0, firstColumn - kFrameMargin);
        bottom = static_cast<int>(std::min<std::int64_t>(height, std::int64_t{endRow} + kFrameMargin));
        right = static_cast<int>(std::min<std::int64_t>(width, std::int64_t{endColumn} + kFrameMargin));
    }

    kernel::Job job;
    job.source = source.Rows().From(top, left);
    job.result = result.Rows().From(top, left);
    job.height = bottom - top;
    job.width = right - left;
    job.maskType = settings.MaskType;
    job.initialHalf = (settings.MaskSize - 1) / 2;
    job.porog = settings.Porog;
    job.forced = forcedMethod.load(std::memory_order_relaxed);
    job.stores = stores;

    const Isa isa = portableOnly.load(std::memory_order_relaxed) ? kPortable : BestIsa();
    const kernel::IsaKernel kernel = KernelFor(isa);
    void*& own = scratch.buffers().scratch[isa];
    if (!own)
        own = kernel.newScratch();
    kernel.filterArea(job, own, kernel::Area{firstRow - top, endRow - top, firstColumn - left, endColumn - left},
                      progress);
}

}  // namespace orbelt
