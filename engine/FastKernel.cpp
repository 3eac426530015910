#include "engine/FastKernel.h"

#include "engine/LargestSquareMedian.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace orbelt {
namespace {

constexpr int kLargestHalf = (kLargestMask - 1) / 2;  // 10
// The growth loop runs while n < 21, so the last window it measures has
// half-size 9; a pixel that passes there gets the largest window unmeasured.
constexpr int kLastMeasuredHalf = kLargestHalf - 1;
// The zero border around the rows the medians read: a cell outside the grid
// is a 0 there, which the median ignores, exactly as the plain routine
// leaves an unused 0 slot for it.
constexpr int kPad = kLargestHalf;
// Rows whose window sizes are worked out together, and the width of one
// growth tile: small enough that a tile's filter images stay in the cache.
constexpr int kBandRows = 32;
constexpr int kTileColumns = 256;
constexpr int kTileMargin = kLastMeasuredHalf;
// Pixels whose medians are worked out together, one per vector lane, and
// the largest square done that way.
constexpr int kLaneRun = 32;
constexpr int kLaneLargestHalf = 4;

int HalfSizeOf(int maskSize)
{
    return (maskSize - 1) / 2;  // truncating, as the plain routine computes it
}

// The values v that pass the growth test for each centre value c:
// 100 * |c' - v| < Porog * c'  <=>  |c' - v| <= (Porog * c' - 1) div 100.
struct PassRange {
    std::array<std::uint8_t, 256> low;
    std::array<std::uint8_t, 256> high;
};

PassRange MakePassRange(int porog)
{
    PassRange range{};
    for (int c = 0; c < 256; ++c) {
        const int centre = c == 0 ? 1 : c;
        const int reach = (porog * centre - 1) / 100;  // porog >= 1 here
        range.low[c] = static_cast<std::uint8_t>(std::max(0, centre - reach));
        range.high[c] = static_cast<std::uint8_t>(std::min(255, centre + reach));
    }
    return range;
}

struct MinOf {
    std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a < b ? a : b; }
};
struct MaxOf {
    std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a > b ? a : b; }
};

// out = op over each cell and its left and right neighbours (those inside).
template <class Op>
void Across3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int rows, int width, Op op)
{
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* a = in + static_cast<std::ptrdiff_t>(r) * width;
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(r) * width;
        if (width == 1) {
            o[0] = a[0];
            continue;
        }
        o[0] = op(a[0], a[1]);
        for (int q = 1; q < width - 1; ++q)
            o[q] = op(op(a[q - 1], a[q]), a[q + 1]);
        o[width - 1] = op(a[width - 2], a[width - 1]);
    }
}

// out = op over each cell and the cells above and below it (those inside).
template <class Op>
void Down3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int rows, int width, Op op)
{
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* above = in + static_cast<std::ptrdiff_t>(r > 0 ? r - 1 : r) * width;
        const std::uint8_t* here = in + static_cast<std::ptrdiff_t>(r) * width;
        const std::uint8_t* below = in + static_cast<std::ptrdiff_t>(r + 1 < rows ? r + 1 : r) * width;
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(r) * width;
        for (int q = 0; q < width; ++q)
            o[q] = op(op(above[q], here[q]), below[q]);
    }
}

template <class Op>
void Combine(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
             int count, Op op)
{
    for (int i = 0; i < count; ++i)
        out[i] = op(a[i], b[i]);
}

// A 256-bin histogram of one window size that moves along a row and down
// the band. It keeps a median candidate and the number of non-zero values
// below it, so that a query usually moves the candidate by a step or two.
struct SlidingHistogram {
    std::array<std::uint16_t, 256> count{};
    int median = 1;  // 1..255
    int below = 0;   // values in 1..median-1
    int row = 0;     // the centre the histogram holds
    int column = 0;
    std::uint64_t bandStamp = 0;  // which band it belongs to; 0: none

    void Add(std::uint8_t v)
    {
        ++count[v];
        below += static_cast<unsigned>(v) - 1u < static_cast<unsigned>(median - 1);
    }
    void Remove(std::uint8_t v)
    {
        --count[v];
        below -= static_cast<unsigned>(v) - 1u < static_cast<unsigned>(median - 1);
    }
    // The value at position nonzero / 2 of the sorted non-zero values.
    std::uint8_t Median(int cells)
    {
        const int nonzero = cells - count[0];
        if (nonzero == 0)
            return 0;
        const int rank = nonzero / 2;
        while (below > rank) {
            --median;
            below -= count[median];
        }
        while (below + count[median] <= rank) {
            below += count[median];
            ++median;
        }
        return static_cast<std::uint8_t>(median);
    }
};

}  // namespace

struct FastKernelScratch::Buffers {
    // Zero-bordered copy of the rows a band's medians read.
    std::vector<std::uint8_t> padded;
    int paddedStride = 0;
    int paddedFirstRow = 0;
    // Final half-size of every pixel of the band.
    std::vector<std::uint8_t> half;
    // Per tile pixel: pass range of its centre, still growing, passes so far.
    std::vector<std::uint8_t> low, high, alive, passes;
    // Filter images of one tile and its margin.
    std::array<std::vector<std::uint8_t>, 9> images;
    std::array<SlidingHistogram, kLargestHalf + 1> histograms;
    std::vector<std::uint8_t> crossMedians;
    std::vector<std::uint8_t> smallMedians;
    std::array<std::vector<std::uint8_t>, kLaneLargestHalf + 1> laneMedians;  // by half-size, from 2
    std::array<std::vector<std::uint8_t>, kLaneLargestHalf + 1> laneDone;     // by half-size and run
    std::uint64_t bandStamp = 0;
    kernel::LargestSquareMedian largest;

    std::uint8_t* PaddedRow(int row)
    {
        return padded.data() + static_cast<std::ptrdiff_t>(row - paddedFirstRow) * paddedStride + kPad;
    }
};

FastKernelScratch::FastKernelScratch() : buffers_(std::make_unique<Buffers>()) {}
FastKernelScratch::~FastKernelScratch() = default;

bool FastKernelHandles(int maskType, int maskSize)
{
    return (maskType == kMaskSquare || maskType == kMaskCross) && maskSize >= 0 &&
           HalfSizeOf(maskSize) <= kLargestHalf;
}

namespace {

using Buffers = FastKernelScratch::Buffers;

struct Job {
    const SourceRows& source;
    int height;
    int width;
    int maskType;
    int initialHalf;
    const PassRange* range;  // null: no growth at all
};

// True when every cell of the window of half-size `outer` that is inside the
// grid, lies farther than `inner` from the centre, and is not the centre,
// holds a value in [low, high]. Used only for centres outside their own
// pass range (a 0), where the centre must be left out of the measurement.
bool CellsWithin(const Job& job, int row, int column, int inner, int outer, int low, int high)
{
    auto ok = [&](int r, int q) {
        if (r < 0 || r >= job.height || q < 0 || q >= job.width)
            return true;
        const int v = job.source[r][q];
        return v >= low && v <= high;
    };
    if (job.maskType == kMaskCross) {
        for (int k = std::max(inner + 1, 1); k <= outer; ++k)
            if (!ok(row, column - k) || !ok(row, column + k) || !ok(row - k, column) || !ok(row + k, column))
                return false;
        return true;
    }
    for (int dr = -outer; dr <= outer; ++dr)
        for (int dq = -outer; dq <= outer; ++dq)
            if (std::max(std::abs(dr), std::abs(dq)) > inner && !ok(row + dr, column + dq))
                return false;
    return true;
}

int FinalHalf(int initialHalf, int passes)
{
    if (passes == 0)
        return initialHalf;
    if (initialHalf + passes > kLastMeasuredHalf)
        return kLargestHalf;  // every measured size passed
    return initialHalf + passes - 1;  // back to the last size that passed
}

// Works out the final half-size of the pixels of rows [r0, r1) and columns
// [c0, c1) into b.half (rows relative to bandRow0).
void GrowthTile(const Job& job, Buffers& b, int bandRow0, int r0, int r1, int c0, int c1)
{
    const int tileRows = r1 - r0, tileColumns = c1 - c0;
    const PassRange& range = *job.range;

    // Pixels whose centre lies inside its own pass range may include the
    // centre in the minimum and maximum; the others (a 0 centre with Porog
    // up to 100) are measured cell by cell below.
    bool anyAlive = false;
    for (int i = 0; i < tileRows; ++i) {
        const std::uint8_t* src = job.source[r0 + i] + c0;
        std::uint8_t* low = b.low.data() + i * tileColumns;
        std::uint8_t* high = b.high.data() + i * tileColumns;
        std::uint8_t* alive = b.alive.data() + i * tileColumns;
        for (int j = 0; j < tileColumns; ++j) {
            const std::uint8_t c = src[j];
            low[j] = range.low[c];
            high[j] = range.high[c];
        }
        std::uint8_t any = 0;
        for (int j = 0; j < tileColumns; ++j) {
            alive[j] = (low[j] <= src[j]) & (src[j] <= high[j]);
            any |= alive[j];
        }
        std::memset(b.passes.data() + i * tileColumns, 0, tileColumns);
        anyAlive |= any != 0;
    }

    // The tile with a margin wide enough for the largest measured window.
    // Clamping at the margin's edge spoils at most one more cell per level,
    // which never reaches the tile.
    const int R0 = std::max(0, r0 - kTileMargin), R1 = std::min(job.height, r1 + kTileMargin);
    const int C0 = std::max(0, c0 - kTileMargin), C1 = std::min(job.width, c1 + kTileMargin);
    const int rows = R1 - R0, width = C1 - C0, cells = rows * width;
    for (auto& image : b.images)
        if (image.size() < static_cast<std::size_t>(cells))
            image.resize(cells);
    std::uint8_t* scratch = b.images[8].data();
    // Square: images 0/1 minimum, 2/3 maximum (ping-pong). Cross: 0/1 and
    // 2/3 the minimum and maximum along the row, 4/5 and 6/7 down the column.
    int current = 0;
    for (int r = 0; r < rows; ++r)
        std::memcpy(b.images[0].data() + r * width, job.source[R0 + r] + C0, width);
    const bool cross = job.maskType == kMaskCross;
    for (int image = 1; image < (cross ? 8 : 4); ++image)
        if (image % 2 == 0)
            std::memcpy(b.images[image].data(), b.images[0].data(), cells);

    std::uint8_t* lowest = nullptr;
    std::uint8_t* highest = nullptr;
    for (int level = 0; level <= kLastMeasuredHalf && anyAlive; ++level) {
        if (level > 0) {
            const int next = 1 - current;
            if (cross) {
                Across3(b.images[0 + current].data(), b.images[0 + next].data(), rows, width, MinOf{});
                Across3(b.images[2 + current].data(), b.images[2 + next].data(), rows, width, MaxOf{});
                Down3(b.images[4 + current].data(), b.images[4 + next].data(), rows, width, MinOf{});
                Down3(b.images[6 + current].data(), b.images[6 + next].data(), rows, width, MaxOf{});
            } else {
                Across3(b.images[0 + current].data(), scratch, rows, width, MinOf{});
                Down3(scratch, b.images[0 + next].data(), rows, width, MinOf{});
                Across3(b.images[2 + current].data(), scratch, rows, width, MaxOf{});
                Down3(scratch, b.images[2 + next].data(), rows, width, MaxOf{});
            }
            current = next;
        }
        if (level < job.initialHalf)
            continue;
        if (cross) {
            // The cross's extremes are those of its two arms; the scratch
            // image and the unused ping-pong halves hold them.
            Combine(b.images[0 + current].data(), b.images[4 + current].data(), scratch, cells, MinOf{});
            Combine(b.images[2 + current].data(), b.images[6 + current].data(),
                    b.images[4 + 1 - current].data(), cells, MaxOf{});
            lowest = scratch;
            highest = b.images[4 + 1 - current].data();
        } else {
            lowest = b.images[0 + current].data();
            highest = b.images[2 + current].data();
        }
        std::uint8_t growing = 0;
        for (int i = 0; i < tileRows; ++i) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r0 + i - R0) * width + (c0 - C0);
            const std::uint8_t* mn = lowest + at;
            const std::uint8_t* mx = highest + at;
            std::uint8_t* alive = b.alive.data() + i * tileColumns;
            std::uint8_t* passes = b.passes.data() + i * tileColumns;
            const std::uint8_t* low = b.low.data() + i * tileColumns;
            const std::uint8_t* high = b.high.data() + i * tileColumns;
            for (int j = 0; j < tileColumns; ++j) {
                const std::uint8_t pass = alive[j] & (mn[j] >= low[j]) & (mx[j] <= high[j]);
                passes[j] = static_cast<std::uint8_t>(passes[j] + pass);
                alive[j] = pass;
                growing |= pass;
            }
        }
        anyAlive = growing != 0;
    }

    // The final size from the count of passes, as a table, so that whole
    // rows are looked up at once; then the centres left out above.
    std::array<std::uint8_t, 256> finalHalf{};
    for (int passes = 0; passes <= kLastMeasuredHalf + 1; ++passes)
        finalHalf[passes] = static_cast<std::uint8_t>(FinalHalf(job.initialHalf, passes));
    for (int i = 0; i < tileRows; ++i) {
        const int row = r0 + i;
        std::uint8_t* half = b.half.data() + static_cast<std::ptrdiff_t>(row - bandRow0) * job.width + c0;
        const std::uint8_t* passes = b.passes.data() + i * tileColumns;
        for (int j = 0; j < tileColumns; ++j)
            half[j] = finalHalf[passes[j]];
        const std::uint8_t* src = job.source[row] + c0;
        const std::uint8_t* low = b.low.data() + i * tileColumns;
        const std::uint8_t* high = b.high.data() + i * tileColumns;
        for (int j = 0; j < tileColumns; ++j) {
            const std::uint8_t c = src[j];
            if (low[j] <= c && c <= high[j])
                continue;
            int measured = passes[j];
            for (int level = job.initialHalf; level <= kLastMeasuredHalf; ++level) {
                const int inner = level == job.initialHalf ? 0 : level - 1;
                if (!CellsWithin(job, row, c0 + j, inner, level, low[j], high[j]))
                    break;
                ++measured;
            }
            half[j] = finalHalf[measured];
        }
    }
}

// Moves the window of `hist` to (row, column) one row or column at a time,
// each step taking out the cells it leaves and adding the ones it enters.
void MoveWindow(Buffers& b, SlidingHistogram& hist, int row, int column, int h)
{
    const int side = 2 * h + 1;
    const std::ptrdiff_t stride = b.paddedStride;
    for (; hist.row < row; ++hist.row) {
        const std::uint8_t* out = b.PaddedRow(hist.row - h) + (hist.column - h);
        const std::uint8_t* in = b.PaddedRow(hist.row + h + 1) + (hist.column - h);
        for (int q = 0; q < side; ++q)
            hist.Remove(out[q]), hist.Add(in[q]);
    }
    const std::uint8_t* top = b.PaddedRow(row - h);
    for (; hist.column < column; ++hist.column) {
        const std::uint8_t* out = top + (hist.column - h);
        const std::uint8_t* in = top + (hist.column + h + 1);
        for (int r = 0; r < side; ++r)
            hist.Remove(out[r * stride]), hist.Add(in[r * stride]);
    }
    for (; hist.column > column; --hist.column) {
        const std::uint8_t* out = top + (hist.column + h);
        const std::uint8_t* in = top + (hist.column - h - 1);
        for (int r = 0; r < side; ++r)
            hist.Remove(out[r * stride]), hist.Add(in[r * stride]);
    }
}

// Moving costs two lines of cells a step, refilling a line per line of the window.
bool WorthMoving(const Buffers& b, const SlidingHistogram& hist, int row, int column, int h)
{
    return hist.bandStamp == b.bandStamp && row >= hist.row && (row - hist.row) + std::abs(column - hist.column) <= h;
}

std::uint8_t SquareMedian(Buffers& b, int row, int column, int h)
{
    SlidingHistogram& hist = b.histograms[h];
    const int side = 2 * h + 1;
    if (WorthMoving(b, hist, row, column, h)) {
        MoveWindow(b, hist, row, column, h);
    } else {
        hist.count.fill(0);
        hist.below = 0;
        const std::uint8_t* top = b.PaddedRow(row - h);
        const std::ptrdiff_t stride = b.paddedStride;
        // The centre is the best guess of where the median lies: every value
        // around it is close to it, or the window would not have grown.
        hist.median = std::max<int>(1, top[h * stride + column]);
        for (int r = 0; r < side; ++r) {
            const std::uint8_t* cells = top + r * stride + (column - h);
            for (int q = 0; q < side; ++q)
                hist.Add(cells[q]);
        }
        hist.bandStamp = b.bandStamp;
        hist.row = row;
        hist.column = column;
    }
    return hist.Median(side * side);
}

// The smallest byte of a vector.
inline std::uint8_t SmallestByte(std::uint8_t __attribute__((vector_size(32))) v)
{
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
    Bytes16 a, b;
    std::memcpy(&a, &v, 16);
    std::memcpy(&b, reinterpret_cast<const char*>(&v) + 16, 16);
    a = a < b ? a : b;
    Bytes8 c, d;
    std::memcpy(&c, &a, 8);
    std::memcpy(&d, reinterpret_cast<const char*>(&a) + 8, 8);
    c = c < d ? c : d;
    std::uint8_t least = 255;
    for (int i = 0; i < 8; ++i)
        least = std::min<std::uint8_t>(least, c[i]);
    return least;
}

// The median of the non-zero values of one square window, without a
// histogram, for a window size that the pixels on either side do not share.
// The cells are taken less one, so that a 0 wraps round to 255 and is
// never counted; halving between the smallest non-zero value and the
// largest value then finds the smallest m with more than `rank` values in
// 1..m, comparing 32 cells at a time. The size is fixed at compile time, so
// that gathering the rows and counting are straight-line code.
template <int kHalf>
std::uint8_t SearchedSquareMedian(Buffers& b, int row, int column)
{
    using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
    using Signed32 = std::int8_t __attribute__((vector_size(32)));
    constexpr int kSide = 2 * kHalf + 1;
    constexpr int kVectors = (kSide * kSide + 31) / 32;
    std::uint8_t cells[32 * kVectors];
    std::memset(cells + 32 * (kVectors - 1), 0, 32);  // zeros past the window: never counted
    const std::uint8_t* top = b.PaddedRow(row - kHalf) + (column - kHalf);
    const std::ptrdiff_t stride = b.paddedStride;
    for (int r = 0; r < kSide; ++r)
        std::memcpy(cells + r * kSide, top + r * stride, kSide);
    // Compared as signed bytes with the top bit flipped, which order the
    // way the unsigned ones do: signed comparisons are the ones vector
    // units have.
    Signed32 v[kVectors];
    Bytes32 lessOne = Bytes32{} + 255, most{};
    for (int i = 0; i < kVectors; ++i) {
        Bytes32 bytes;
        std::memcpy(&bytes, cells + 32 * i, sizeof bytes);
        const Bytes32 less = bytes - 1;
        lessOne = lessOne < less ? lessOne : less;
        most = most > bytes ? most : bytes;
        v[i] = reinterpret_cast<Signed32>(less ^ 0x80);
    }
    auto valuesUpTo = [&](int m) {
        const Signed32 limit = Signed32{} + static_cast<std::int8_t>(m ^ 0x80);
        Signed32 signedCount{};
        for (int i = 0; i < kVectors; ++i)
            signedCount -= v[i] < limit;  // a true lane is all ones: -1
        const Bytes32 count = reinterpret_cast<Bytes32>(signedCount);
        // Each lane holds at most 14, so the sum of the four words' bytes fits a byte.
        std::uint64_t words[4];
        std::memcpy(words, &count, sizeof words);
        const std::uint64_t bytes = words[0] + words[1] + words[2] + words[3];
        const std::uint64_t pairs = (bytes & 0x00FF00FF00FF00FFull) + ((bytes >> 8) & 0x00FF00FF00FF00FFull);
        return static_cast<int>((pairs * 0x0001000100010001ull) >> 48);
    };
    const int nonzero = valuesUpTo(255);
    if (nonzero == 0)
        return 0;
    const int rank = nonzero / 2;
    // The median lies between the smallest non-zero value and the largest.
    int low = SmallestByte(lessOne) + 1;
    int high = 255 - SmallestByte(~most);
    while (low < high) {
        const int middle = (low + high) / 2;
        if (valuesUpTo(middle) > rank)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<std::uint8_t>(low);
}

std::uint8_t SearchedSquareMedian(Buffers& b, int row, int column, int h)
{
    switch (h) {
        case 1: return SearchedSquareMedian<1>(b, row, column);
        case 2: return SearchedSquareMedian<2>(b, row, column);
        case 3: return SearchedSquareMedian<3>(b, row, column);
        case 4: return SearchedSquareMedian<4>(b, row, column);
        case 5: return SearchedSquareMedian<5>(b, row, column);
        case 6: return SearchedSquareMedian<6>(b, row, column);
        case 7: return SearchedSquareMedian<7>(b, row, column);
        case 8: return SearchedSquareMedian<8>(b, row, column);
        case 9: return SearchedSquareMedian<9>(b, row, column);
        default: return SearchedSquareMedian<kLargestHalf>(b, row, column);
    }
}

// Smaller squares shared by several pixels of a run of 32: their medians,
// 32 pixels at a time, one per vector lane. Each lane finds its median bit
// by bit as one more than the largest m with no more than half its
// non-zero values in 1..m, counting over every cell of the window; the cells
// are taken less one, so that a 0 wraps round to 255 and is never counted.
// The median of 32 windows, one per lane, from the `cells` vectors of their
// values (each already turned into a signed byte by LaneValue).
using Signed32 = std::int8_t __attribute__((vector_size(32)));
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));

template <std::size_t kMostCells>
std::array<std::uint8_t, kLaneRun> LaneMedians(const Signed32 (&v)[kMostCells], int cells)
{
    auto valuesUpTo = [&](Bytes32 limit) {
        const Signed32 signedLimit = reinterpret_cast<Signed32>(limit ^ 0x80);
        Signed32 count{};
        for (int i = 0; i < cells; ++i)
            count -= v[i] < signedLimit;  // a true lane is all ones: -1
        return reinterpret_cast<Bytes32>(count);
    };
    const Bytes32 nonzero = valuesUpTo(Bytes32{} + 255);
    const Bytes32 rank = nonzero >> 1;
    Bytes32 below{};
    for (int bit = 128; bit >= 1; bit >>= 1) {
        const Bytes32 candidate = below + static_cast<std::uint8_t>(bit);
        below += reinterpret_cast<Bytes32>(valuesUpTo(candidate) <= rank) & static_cast<std::uint8_t>(bit);
    }
    const Bytes32 median = (below + 1) & ~reinterpret_cast<Bytes32>(nonzero == 0);
    std::array<std::uint8_t, kLaneRun> out;
    std::memcpy(out.data(), &median, sizeof median);
    return out;
}

// 32 cells of one window position as signed bytes: (v - 1) with its top bit
// flipped orders as a signed byte the way v - 1 does unsigned (signed
// comparisons are the ones vector units have), and a 0 becomes the largest
// value, which no count takes in.
inline Signed32 LaneValue(const std::uint8_t* cells)
{
    Bytes32 bytes;
    std::memcpy(&bytes, cells, sizeof bytes);
    return reinterpret_cast<Signed32>((bytes - 1) ^ 0x80);
}

void LaneSquareMedians(Buffers& b, int row, int firstColumn, int h, std::uint8_t* out)
{
    const int side = 2 * h + 1;
    Signed32 v[(2 * kLaneLargestHalf + 1) * (2 * kLaneLargestHalf + 1)];
    for (int r = 0; r < side; ++r) {
        const std::uint8_t* line = b.PaddedRow(row - h + r) + firstColumn - h;
        for (int q = 0; q < side; ++q)
            v[r * side + q] = LaneValue(line + q);
    }
    const auto medians = LaneMedians(v, side * side);
    std::memcpy(out, medians.data(), kLaneRun);
}

// The cross's medians, 32 pixels at a time: at most 41 cells, so one pass
// over a run for each size present costs less than a sort per pixel.
void LaneCrossMedians(Buffers& b, int row, int firstColumn, int h, std::uint8_t* out)
{
    Signed32 v[4 * kLargestHalf + 1];
    const std::uint8_t* centre = b.PaddedRow(row) + firstColumn;
    int cells = 0;
    v[cells++] = LaneValue(centre);
    for (int k = 1; k <= h; ++k) {
        v[cells++] = LaneValue(centre - k);
        v[cells++] = LaneValue(centre + k);
        v[cells++] = LaneValue(b.PaddedRow(row - k) + firstColumn);
        v[cells++] = LaneValue(b.PaddedRow(row + k) + firstColumn);
    }
    const auto medians = LaneMedians(v, cells);
    std::memcpy(out, medians.data(), kLaneRun);
}

// The cross medians of a row: for each run of 32 pixels, one lane pass per
// window size present in it.
void CrossMedians(Buffers& b, int row, const std::uint8_t* half, int width, std::uint8_t* values)
{
    std::uint8_t run[kLaneRun];
    for (int first = 0; first < width; first += kLaneRun) {
        const int last = std::min(width, first + kLaneRun);
        bool present[kLargestHalf + 1] = {};
        for (int q = first; q < last; ++q)
            present[half[q]] = true;
        for (int h = 1; h <= kLargestHalf; ++h) {
            if (!present[h])
                continue;
            LaneCrossMedians(b, row, first, h, run);
            for (int q = first; q < last; ++q)
                if (half[q] == h)
                    values[q] = run[q - first];
        }
    }
}

// For each run of 32 pixels and each smaller square size, whether enough of
// the run's pixels have that size for LaneSquareMedians to pay; if so, their
// medians go to b.laneMedians.
void PrepareLaneMedians(Buffers& b, int row, const std::uint8_t* half, int width)
{
    for (int first = 0; first < width; first += kLaneRun) {
        const int last = std::min(width, first + kLaneRun);
        // The sizes of the run, 0 past the row's end.
        Bytes32 sizes{};
        std::memcpy(&sizes, half + first, static_cast<std::size_t>(last - first));
        int counts[kLaneLargestHalf + 1] = {};
        for (int h = 2; h <= kLaneLargestHalf; ++h) {
            const Bytes32 same = reinterpret_cast<Bytes32>(sizes == static_cast<std::uint8_t>(h));
            std::uint64_t words[4];
            std::memcpy(words, &same, sizeof words);
            for (std::uint64_t word : words)
                counts[h] += std::popcount(word) / 8;
        }
        for (int h = 2; h <= kLaneLargestHalf; ++h) {
            // One lane pass costs about as much as searching an eighth as
            // many windows as it has cells, one by one.
            const bool worth = counts[h] * 8 >= (2 * h + 1) * (2 * h + 1);
            b.laneDone[h][first / kLaneRun] = worth;
            if (worth)
                LaneSquareMedians(b, row, first, h, b.laneMedians[h].data() + first);
        }
    }
}

// A window size's histogram is worth moving when it sits one step from this
// pixel, and worth filling afresh only for a long run of pixels of that
// size starting here (as when the window does not grow): filling costs as
// much as a search, and on a textured picture the sizes change too often
// for a histogram to catch up.
bool SlidesOn(const Buffers& b, const std::uint8_t* half, int row, int column, int width, int h)
{
    const SlidingHistogram& hist = b.histograms[h];
    if (hist.bandStamp == b.bandStamp && row >= hist.row && (row - hist.row) + std::abs(column - hist.column) <= 1)
        return true;
    constexpr int kPayingRun = 16;
    if (column + kPayingRun > width)
        return false;
    for (int q = column + 1; q < column + kPayingRun; ++q)
        if (half[q] != h)
            return false;
    return true;
}

// The median of the non-zero values of every 3 x 3 square of a row, 32
// pixels at a time: a sorting network over the nine cells puts the zeros
// first, and the median of the others sits at position zeros + (9 - zeros) / 2.
void SmallSquareMedians(Buffers& b, int row, int width)
{
    const std::uint8_t* rows[3] = {b.PaddedRow(row - 1), b.PaddedRow(row), b.PaddedRow(row + 1)};
    std::uint8_t* out = b.smallMedians.data();
    auto sort2 = [](Bytes32& x, Bytes32& y) {
        const Bytes32 low = x < y ? x : y;
        y = x < y ? y : x;
        x = low;
    };
    for (int q = 0; q < width; q += kLaneRun) {
        Bytes32 v[9];
        for (int i = 0; i < 9; ++i)
            std::memcpy(&v[i], rows[i / 3] + q + i % 3 - 1, sizeof(Bytes32));
        Bytes32 zeros{};
        for (const Bytes32& x : v)
            zeros -= reinterpret_cast<Bytes32>(x == Bytes32{});  // a true lane is all ones, that is -1
        // Knuth's 25-comparator sorting network for nine values.
        static constexpr int network[25][2] = {
            {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {0, 3}, {3, 6}, {0, 3}, {1, 4},
            {4, 7}, {1, 4}, {2, 5}, {5, 8}, {2, 5}, {1, 3}, {5, 7}, {2, 6}, {4, 6}, {2, 4}, {2, 3}, {5, 6}};
        for (const auto& c : network)
            sort2(v[c[0]], v[c[1]]);
        const Bytes32 position = zeros + (Bytes32{} + 9 - zeros) / 2;
        Bytes32 median{};
        for (int i = 0; i < 9; ++i)
            median |= v[i] & reinterpret_cast<Bytes32>(position == static_cast<std::uint8_t>(i));
        std::memcpy(out + q, &median, sizeof median);
    }
}

template <bool kEveryPixel>
void MedianRows(const Job& job, Buffers& b, const ResultRows& result, int bandRow0, int bandRow1,
                KernelProgress* progress)
{
    // The column histograms of the largest square pay off when a good part
    // of the band uses it; otherwise every size slides its own histogram.
    bool largest = false;
    if (job.maskType == kMaskSquare) {
        const std::size_t cells = static_cast<std::size_t>(bandRow1 - bandRow0) * job.width;
        const auto widest = std::count(b.half.begin(), b.half.begin() + cells, std::uint8_t{kLargestHalf});
        largest = static_cast<std::size_t>(widest) * 8 >= cells;
    }
    auto rowAt = [&b](int row) { return b.PaddedRow(row); };
    ++b.bandStamp;
    for (int row = bandRow0; row < bandRow1; ++row) {
        const std::uint8_t* half = b.half.data() + static_cast<std::ptrdiff_t>(row - bandRow0) * job.width;
        const std::uint8_t* centre = b.PaddedRow(row);
        std::uint8_t* out = result[row];
        const bool small = job.maskType == kMaskSquare && std::find(half, half + job.width, std::uint8_t{1}) != half + job.width;
        if (small)
            SmallSquareMedians(b, row, job.width);
        if (job.maskType == kMaskSquare)
            PrepareLaneMedians(b, row, half, job.width);
        else
            CrossMedians(b, row, half, job.width, b.crossMedians.data());
        if (largest) {
            if (row == bandRow0)
                b.largest.StartBand(job.width, row, rowAt);
            else
                b.largest.NextRow(rowAt);
            b.largest.StartRow();
        }
        for (int column = 0; column < job.width; ++column) {
            const int h = half[column];
            if (largest && column > 0)
                b.largest.NextColumn();
            std::uint8_t value;
            if (h == 0)
                value = centre[column];  // the window is the centre alone
            else if (largest && h == kLargestHalf)
                value = b.largest.Median();
            else if (small && h == 1)
                value = b.smallMedians[column];
            else if (h <= kLaneLargestHalf && job.maskType == kMaskSquare && b.laneDone[h][column / kLaneRun])
                value = b.laneMedians[h][column];
            else if (job.maskType == kMaskCross)
                value = b.crossMedians[column];
            else if (SlidesOn(b, half, row, column, job.width, h))
                value = SquareMedian(b, row, column, h);
            else
                value = SearchedSquareMedian(b, row, column, h);
            out[column] = value;
            if constexpr (kEveryPixel)
                progress->PixelsDone(1);
        }
        if constexpr (!kEveryPixel)
            if (progress)
                progress->PixelsDone(job.width);
    }
}

}  // namespace

namespace {

inline void FilterRows(const SourceRows& source, const ResultRows& result, int height, int width, int firstRow,
                       int endRow, const FilterSettings& settings, Buffers& b, KernelProgress* progress)
{
    const int initialHalf = HalfSizeOf(settings.MaskSize);
    // Porog > s with s starting at 0: no growth at all for Porog <= 0; none
    // either when the window starts at the largest size.
    const bool grows = settings.Porog > 0 && initialHalf <= kLastMeasuredHalf;
    PassRange range{};
    if (grows)
        range = MakePassRange(settings.Porog);
    const Job job{source, height, width, settings.MaskType, initialHalf, grows ? &range : nullptr};

    b.paddedStride = width + 2 * kPad;
    // Bytes to spare at the end: the medians read whole vectors, up to 32
    // bytes past the last row's border.
    b.padded.resize(static_cast<std::size_t>(kBandRows + 2 * kPad) * b.paddedStride + 64);
    b.smallMedians.resize(static_cast<std::size_t>(width) + kLaneRun);
    for (int h = 2; h <= kLaneLargestHalf; ++h) {
        b.laneMedians[h].resize(static_cast<std::size_t>(width) + kLaneRun);
        b.laneDone[h].resize(static_cast<std::size_t>(width) / kLaneRun + 1);
    }
    b.half.resize(static_cast<std::size_t>(kBandRows) * width);
    const int tileCells = kBandRows * std::min(width, kTileColumns);
    for (auto* v : {&b.low, &b.high, &b.alive, &b.passes})
        v->resize(tileCells);
    b.crossMedians.resize(width);

    for (int bandRow0 = firstRow; bandRow0 < endRow; bandRow0 += kBandRows) {
        const int bandRow1 = std::min(endRow, bandRow0 + kBandRows);

        b.paddedFirstRow = bandRow0 - kPad;
        std::fill(b.padded.begin(), b.padded.end(), std::uint8_t{0});
        for (int row = std::max(0, bandRow0 - kPad); row < std::min(height, bandRow1 + kPad); ++row)
            std::memcpy(b.PaddedRow(row), source[row], width);

        if (grows) {
            for (int c0 = 0; c0 < width; c0 += kTileColumns)
                GrowthTile(job, b, bandRow0, bandRow0, bandRow1, c0, std::min(width, c0 + kTileColumns));
        } else {
            std::fill(b.half.begin(), b.half.end(), static_cast<std::uint8_t>(initialHalf));
        }

        if (progress && progress->everyPixel)
            MedianRows<true>(job, b, result, bandRow0, bandRow1, progress);
        else
            MedianRows<false>(job, b, result, bandRow0, bandRow1, progress);
    }
}


// The same code twice: once for any x86-64 (or other) processor, once with
// the wider vector instructions of AVX2 for the processors that have them.
// `flatten` pulls every helper into each copy, so that each is compiled for
// its own instruction set.
__attribute__((flatten)) void FilterRowsPortable(const SourceRows& source, const ResultRows& result, int height,
                                                 int width, int firstRow, int endRow,
                                                 const FilterSettings& settings, Buffers& b,
                                                 KernelProgress* progress)
{
    FilterRows(source, result, height, width, firstRow, endRow, settings, b, progress);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORBELT_HAVE_AVX2_KERNEL 1
__attribute__((target("avx2,bmi,bmi2,popcnt"), flatten)) void FilterRowsAvx2(
    const SourceRows& source, const ResultRows& result, int height, int width, int firstRow, int endRow,
    const FilterSettings& settings, Buffers& b, KernelProgress* progress)
{
    FilterRows(source, result, height, width, firstRow, endRow, settings, b, progress);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return has;
}
#endif

std::atomic<bool> portableOnly{false};

}  // namespace

void UsePortableKernelOnly(bool portable)
{
    portableOnly = portable;
}

void FilterRowsFast(const SourceRows& source, const ResultRows& result, int height, int width,
                    int firstRow, int endRow, const FilterSettings& settings,
                    FastKernelScratch& scratch, KernelProgress* progress)
{
    assert(FastKernelHandles(settings.MaskType, settings.MaskSize));
    assert(height <= 0 || source[0] != result[0]);
    if (width <= 0 || firstRow >= endRow)
        return;
#ifdef ORBELT_HAVE_AVX2_KERNEL
    if (!portableOnly.load(std::memory_order_relaxed) && HasAvx2()) {
        FilterRowsAvx2(source, result, height, width, firstRow, endRow, settings, *scratch.buffers_, progress);
        return;
    }
#endif
    FilterRowsPortable(source, result, height, width, firstRow, endRow, settings, *scratch.buffers_, progress);
}

}  // namespace orbelt
