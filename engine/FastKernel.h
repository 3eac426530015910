#pragma once

#include <memory>

#include "engine/FilterSettings.h"
#include "engine/PixelPlane.h"
#include "engine/T2DByteArray.h"

namespace orbelt {

// Whole-row computation of the adaptive median. It gives the same byte as
// AdaptiveMedianPixel for every pixel; it only works out the same answer
// with less work:
//  - the growth test compares the window's minimum and maximum with the
//    range of values that pass for the centre, using the exact integer form
//    100 * |c' - v| < Porog * c'; the minimum and maximum of every window
//    size come from repeated 3-wide minimum and maximum filters over a tile;
//  - the median of the 21 x 21 square, which most pixels of a photograph
//    grow to, comes from column histograms in constant time per pixel;
//  - smaller squares are counted 32 pixels at a time, one per vector lane,
//    where enough pixels of a run share the size, as is the cross at every
//    size; a square whose size its neighbours do not share is searched on
//    its own between its extremes, 32 cells at a time; a 256-bin histogram
//    per size moves along long runs of one size; the 3 x 3 square goes
//    through a sorting network 32 pixels at a time;
//  - where the processor has AVX2, the same code runs compiled for it.

// True when the fast kernel covers these settings. For the others (a shape
// other than square and cross, or an initial size below 0 or above 22) the
// callers use AdaptiveMedianPixel.
bool FastKernelHandles(int maskType, int maskSize);

// Where the kernel finds each row of a grid: a table of row starts, as a
// T2DByteArray has them, or one block of rows at a fixed stride.
template <class Byte>
class GridRows {
public:
    explicit GridRows(BasicPixelPlane<Byte> plane) : base_(plane.data), stride_(plane.stride) {}
    explicit GridRows(Byte* const* table) : table_(table) {}

    Byte* operator[](int row) const
    {
        return table_ ? table_[row] : base_ + static_cast<std::ptrdiff_t>(row) * stride_;
    }

private:
    Byte* const* table_ = nullptr;
    Byte* base_ = nullptr;
    std::ptrdiff_t stride_ = 0;
};
using SourceRows = GridRows<const std::uint8_t>;
using ResultRows = GridRows<std::uint8_t>;

// Told as result bytes are stored.
class KernelProgress {
public:
    virtual ~KernelProgress() = default;
    // After each stored byte (count 1) when everyPixel is set, otherwise
    // after each finished row (count = width).
    virtual void PixelsDone(int count) = 0;
    bool everyPixel = false;
};

// The working memory of one thread, kept from band to band and from pass to
// pass, so that nothing is allocated per pixel or per row.
class FastKernelScratch {
public:
    FastKernelScratch();
    ~FastKernelScratch();
    FastKernelScratch(const FastKernelScratch&) = delete;
    FastKernelScratch& operator=(const FastKernelScratch&) = delete;

    struct Buffers;

private:
    friend void FilterRowsFast(const SourceRows&, const ResultRows&, int, int, int, int,
                               const FilterSettings&, FastKernelScratch&, KernelProgress*);
    std::unique_ptr<Buffers> buffers_;
};

// Writes result[row][column] for rows firstRow <= row < endRow and every
// column, each the value AdaptiveMedianPixel gives for that pixel of
// `source`, which holds `height` rows of `width` bytes each. `source` is only
// read, and must not share memory with `result`. Rows are finished top to
// bottom, each from the left. Needs FastKernelHandles(settings).
void FilterRowsFast(const SourceRows& source, const ResultRows& result, int height, int width,
                    int firstRow, int endRow, const FilterSettings& settings,
                    FastKernelScratch& scratch, KernelProgress* progress);

// Where the processor has AVX2 the kernel uses it; this makes it use the
// code for any processor instead, so that tests can check that code too.
void UsePortableKernelOnly(bool portable);

}  // namespace orbelt
