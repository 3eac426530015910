// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "engine/FilterSettings.h"
#include "engine/PixelPlane.h"
#include "engine/T2DByteArray.h"
#include "engine/kernel/Job.h"

namespace orbelt {

// Whole-row computation of the adaptive median (engine/kernel/). It gives
// the same byte as AdaptiveMedianPixel for every pixel; it only works out
// the same answer with less work, a band of rows and a strip of columns at
// a time:
//  - the growth test compares each window's minimum and maximum with the
//    range of values that pass for the centre, using the exact integer form
//    100 * |c' - v| < Porog * c'; the minima and maxima of every window size
//    come level by level from minimum and maximum filters over a tile;
//  - a planner then decides, per run of 32 pixels, which median method
//    serves each pixel: column histograms for the one size many pixels of
//    the strip share (above all the 21 x 21 square that flat areas grow
//    to), a sorting network for 3 x 3, vector lanes that count a whole run
//    of windows of mixed sizes at once, or a search of one window alone;
//  - the code is compiled for several instruction sets (any processor,
//    AVX2, AVX-512) and the best the processor has is chosen at run time.

using ResultStores = kernel::ResultStores;

// True when the fast kernel covers these settings. For the others (a shape
// other than square and cross, or an initial size below 0 or above 22) the
// callers use AdaptiveMedianPixel.
bool FastKernelHandles(int maskType, int maskSize);

// Where the kernel finds each row of a grid: a table of row starts, as a
// T2DByteArray has them, or one block of rows at a fixed stride.
template <class Byte>
class GridRows {
public:
    explicit GridRows(BasicPixelPlane<Byte> plane) { rows_.base = plane.data, rows_.stride = plane.stride; }
    explicit GridRows(Byte* const* table) { rows_.table = table; }

    Byte* operator[](int row) const { return rows_[row]; }
    const kernel::RowsOf<Byte>& Rows() const { return rows_; }

private:
    kernel::RowsOf<Byte> rows_;
};
using SourceRows = GridRows<const std::uint8_t>;
using ResultRows = GridRows<std::uint8_t>;

// Told as result bytes are stored.
class KernelProgress {
public:
    virtual ~KernelProgress() = default;
    // After each stored byte (count 1) when everyPixel is set, otherwise
    // after each finished row of a strip (count = the strip's width).
    virtual void PixelsDone(int count) = 0;
    bool everyPixel = false;
};

// The working memory of one thread, kept from band to band, from pass to
// pass and from run to run, so that nothing is allocated per pixel, row or
// call. Its size does not depend on the picture's (a few hundred KiB).
class FastKernelScratch {
public:
    FastKernelScratch();
    ~FastKernelScratch();
    FastKernelScratch(const FastKernelScratch&) = delete;
    FastKernelScratch& operator=(const FastKernelScratch&) = delete;

    struct Buffers;
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// The columns one piece of work covers: the kernel's strip width, so that
// work split this way cuts no strip.
int FastKernelStripColumns();
// The rows of the kernel's bands: work split in pieces of a whole number of
// them lets the kernel carry its column histograms down a piece.
int FastKernelBandRows();

// Writes result[row][column] for rows firstRow <= row < endRow and columns
// firstColumn <= column < endColumn (all columns when endColumn is -1),
// each the value AdaptiveMedianPixel gives for that pixel of `source`,
// which holds `height` rows of `width` bytes each. `source` is only read,
// and must not share memory with `result`. The area is done a band of rows
// at a time, top to bottom, each band strip by strip from the left.
// Needs FastKernelHandles(settings). `stores` says how the results are
// written (see ResultStores).
void FilterRowsFast(const SourceRows& source, const ResultRows& result, int height, int width, int firstRow, int endRow,
                    const FilterSettings& settings, FastKernelScratch& scratch, KernelProgress* progress,
                    int firstColumn = 0, int endColumn = -1, ResultStores stores = ResultStores::Cached);

// Where the processor has AVX2 or AVX-512 the kernel uses it; this makes it
// use the code for any processor instead, so that tests can check that code too.
void UsePortableKernelOnly(bool portable);

// For tests: makes the planner give every pixel that `method` can serve to
// it (Method::Planned: the planner's own choice). Lanes serve every pixel,
// the search every square, the network the 3 x 3 squares, the column
// histograms the commonest size of each strip of a band.
using MedianMethod = kernel::Method;
void ForceMedianMethod(MedianMethod method);

}  // namespace orbelt
