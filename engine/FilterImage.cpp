// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FilterImage.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/FastKernel.h"
#include "engine/WorkerPool.h"
#include "engine/unRoutine.h"

namespace orbelt {
namespace {

// How often the calling thread reports while workers run: the desktop
// program processes its events in Report, so this keeps it responsive.
constexpr auto kReportInterval = std::chrono::milliseconds(10);

// The fast kernel and the threads need a picture's grid: `height` rows of
// `width` bytes.
bool IsPictureGrid(const T2DByteArray& grid, int height, int width)
{
    if (grid.size() != static_cast<std::size_t>(height))
        return false;
    return std::all_of(grid.begin(), grid.end(),
                       [&](const auto& row) { return row.size() == static_cast<std::size_t>(width); });
}

// Turns finished pixels into percentages of the whole run, on the calling thread.
class SinkCounter : public KernelProgress {
public:
    SinkCounter(ProgressSink* sink, std::int64_t total) : sink_(sink), total_(total)
    {
        everyPixel = sink == nullptr || sink->WantsEveryPixel();
    }
    void PixelsDone(int count) override
    {
        done_ += count;
        sink_->Report(static_cast<int>(done_ * 100 / total_));
    }

private:
    ProgressSink* sink_;
    std::int64_t total_;
    std::int64_t done_ = 0;
};

// Counts a worker's finished pixels into the run's shared counter,
// kCountedTogether at a time (and the rest on Flush or at the end), so
// that the workers do not pass its cache line between them after every row.
class SharedCounter : public KernelProgress {
public:
    explicit SharedCounter(std::atomic<std::int64_t>& done) : done_(done) {}
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;
    ~SharedCounter() override { Flush(); }
    void PixelsDone(int count) override
    {
        pending_ += count;
        if (pending_ >= kCountedTogether)
            Flush();
    }
    void Flush()
    {
        done_.fetch_add(pending_, std::memory_order_relaxed);
        pending_ = 0;
    }

private:
    static constexpr std::int64_t kCountedTogether = 1 << 14;
    std::atomic<std::int64_t>& done_;
    std::int64_t pending_ = 0;
};

// One pass of the plain routine over rows [firstRow, endRow) and columns
// [firstColumn, endColumn).
void PlainRows(const T2DByteArray& source, T2DByteArray& result, int firstRow, int endRow, int firstColumn,
               int endColumn, const FilterSettings& settings, KernelProgress* progress)
{
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = firstColumn; column < endColumn; ++column) {
            result[row][column] = AdaptiveMedianPixel(source, column, row, settings.MaskType, settings.MaskSize,
                                                      settings.Porog);
            if (progress && progress->everyPixel)
                progress->PixelsDone(1);
        }
        if (progress && !progress->everyPixel)
            progress->PixelsDone(endColumn - firstColumn);
    }
}

bool CancelAsked(ProgressSink* progress)
{
    return progress && progress->CancelRequested();
}

// For grids whose rows are not all `width` long: the plain routine, which
// takes its bounds from the grid itself, for every cell that both grids
// have; positions either grid lacks are skipped (but still counted, so that
// the progress still ends at 100).
RunEnd FilterUnevenGrid(T2DByteArray& source, T2DByteArray& result, int height, int width,
                        const FilterSettings& settings, ProgressSink* progress, std::int64_t total)
{
    SinkCounter counter(progress, total);
    for (int pass = 0; pass < settings.PassNum; ++pass) {
        if (pass > 0)
            std::swap(source, result);
        for (int row = 0; row < height; ++row) {
            if (CancelAsked(progress))
                return RunEnd::Cancelled;
            const bool rowInBoth = static_cast<std::size_t>(row) < source.size() &&
                                   static_cast<std::size_t>(row) < result.size();
            for (int column = 0; column < width; ++column) {
                if (rowInBoth && static_cast<std::size_t>(column) < source[row].size() &&
                    static_cast<std::size_t>(column) < result[row].size())
                    result[row][column] = AdaptiveMedianPixel(source, column, row, settings.MaskType, settings.MaskSize,
                                                              settings.Porog);
                if (progress)
                    counter.PixelsDone(1);
            }
        }
    }
    return RunEnd::Finished;
}

// Pieces of work: bands of rows, each cut into strips of the kernel's
// width. A worker claims several pieces at a time, one below the other in
// a strip, and filters them as one area, so that the kernel carries its
// column histograms and its source rows from band to band: a claim takes
// the worker's share of the pieces still left, so that claims grow short
// as the work runs out and the workers finish together. A claim holds at
// most one cell (below), and a cell at most kMostBandsPerClaim bands and a
// kLeastClaimsPerWorker-th of a worker's share of the whole picture, so
// that one claim of a costly part cannot outlast the other workers'
// shares. (Pieces of a fixed height taken one at a time across the bands
// cost eight threads 5-15 % of their speed on a 1024 x 1024 picture.) A
// piece is one of the kernel's bands (kLargeBandRows rows), or
// kSmallBandRows rows on pictures too small to give every worker
// kPiecesPerWorker such pieces.
//
// The pieces are numbered in groups of `groupBands` bands (at most
// kMostBandsPerClaim) from the top: within a group, down each strip's cell
// of the group's bands, strip after strip. So rows are finished group
// after group while the work goes on (the command-line tool writes them
// out as they are finished), not all at the end as down whole strips.
constexpr int kLargeBandRows = 32;
constexpr int kSmallBandRows = 16;
constexpr int kMostBandsPerClaim = 8;
constexpr int kLeastClaimsPerWorker = 4;
constexpr int kPiecesPerWorker = 8;

// The end of the span of `step` from `first`, at most `limit`, and how
// many such spans cover `length`: in 64 bits, as a picture may be as wide
// or as tall as the largest int.
constexpr int SpanEnd(int first, int step, int limit)
{
    return static_cast<int>(std::min<std::int64_t>(limit, std::int64_t{first} + step));
}
constexpr int SpanCount(int length, int step)
{
    return static_cast<int>((std::int64_t{length} + step - 1) / step);
}
static_assert(SpanEnd(INT_MAX - 1, 256, INT_MAX) == INT_MAX && SpanCount(INT_MAX, 256) == (1 << 23));

struct Pieces {
    int bandRows;
    int bands;
    int stripColumns;
    int strips;
    int groupBands;
    int Count() const { return bands * strips; }

    // Where piece `piece` lies, and how many pieces its cell holds from it on.
    struct Place {
        int strip, band, leftInCell;
    };
    Place Locate(int piece) const
    {
        const int group = piece / (groupBands * strips);
        const int firstBand = group * groupBands;
        const int cellBands = std::min(groupBands, bands - firstBand);
        const int offset = piece - group * groupBands * strips;
        return {offset / cellBands, firstBand + offset % cellBands, cellBands - offset % cellBands};
    }
};

Pieces PiecesFor(int height, int width, int workers)
{
    assert(FastKernelBandRows() == kLargeBandRows);
    Pieces p{kLargeBandRows, SpanCount(height, kLargeBandRows), FastKernelStripColumns(), 0, 1};
    p.strips = SpanCount(width, p.stripColumns);
    if (p.Count() < kPiecesPerWorker * workers) {
        p.bandRows = kSmallBandRows;
        p.bands = SpanCount(height, kSmallBandRows);
        return p;
    }
    p.groupBands = std::clamp(p.Count() / (kLeastClaimsPerWorker * workers), 1, kMostBandsPerClaim);
    return p;
}

// Hands out the pieces of a pass in claims (see above). Claim may be
// called from any thread; Stop makes every later claim fail.
class PieceClaims {
public:
    PieceClaims(const Pieces& pieces, int workers) : pieces_(pieces), workers_(workers) {}

    // The next claim, pieces [first, end) of one cell; false when none is left.
    bool Claim(int& first, int& end)
    {
        const int count = pieces_.Count();
        int start = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (start >= count)
                return false;
            const int share = std::max(1, (count - start) / workers_);
            const int size = std::min(share, pieces_.Locate(start).leftInCell);
            if (next_.compare_exchange_weak(start, start + size, std::memory_order_relaxed)) {
                first = start;
                end = start + size;
                return true;
            }
        }
    }
    void Restart() { next_.store(0, std::memory_order_relaxed); }
    void Stop() { next_.store(pieces_.Count(), std::memory_order_relaxed); }

private:
    const Pieces pieces_;
    const int workers_;
    std::atomic<int> next_{0};
};

// The calling thread, when it works alone, filters areas as tall as the
// tallest claim and a strip wide, and asks the sink between two whether to
// stop: a wide picture is not filtered whole rows at a time.
constexpr int kRowsBetweenCancelChecks = kLargeBandRows * kMostBandsPerClaim;

// Filters rows [firstRow, endRow) and columns [firstColumn, endColumn) of
// the current pass with the given scratch; the pass's input and output are
// the caller's business. `stores`: how the kernel writes the results.
using RowsFilter = std::function<void(FastKernelScratch&, int firstRow, int endRow, int firstColumn, int endColumn,
                                      KernelProgress*, ResultStores stores)>;

// The kernel's working memory, kept by each thread (the pool's workers and
// any calling thread) from call to call, so that no run allocates it
// afresh. A run started on a thread whose scratch is in use (from inside a
// progress report) gets one of its own.
class ScratchLease {
public:
    ScratchLease()
    {
        if (!busy_) {
            busy_ = true;
            leased_ = true;
            scratch_ = &Kept();
        } else {
            own_ = std::make_unique<FastKernelScratch>();
            scratch_ = own_.get();
        }
    }
    ~ScratchLease()
    {
        if (leased_)
            busy_ = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    FastKernelScratch& Get() { return *scratch_; }

private:
    static FastKernelScratch& Kept()
    {
        thread_local FastKernelScratch scratch;
        return scratch;
    }
    static thread_local bool busy_;
    bool leased_ = false;
    FastKernelScratch* scratch_ = nullptr;
    std::unique_ptr<FastKernelScratch> own_;
};

thread_local bool ScratchLease::busy_ = false;

// RunPasses on the calling thread alone: a report after every pixel, as it
// is stored.
RunEnd RunPassesAlone(int height, int width, int passes, std::int64_t total, ProgressSink* progress, int stripColumns,
                      const std::function<void(int)>& startPass, const RowsFilter& filterRows, FinishedRows* finished)
{
    ScratchLease scratch;
    SinkCounter counter(progress, total);
    for (int pass = 0; pass < passes; ++pass) {
        startPass(pass);
        for (int row = 0, endRow = 0; row < height; row = endRow) {
            endRow = SpanEnd(row, kRowsBetweenCancelChecks, height);
            for (int column = 0, endColumn = 0; column < width; column = endColumn) {
                if (CancelAsked(progress))
                    return RunEnd::Cancelled;
                endColumn = SpanEnd(column, stripColumns, width);
                filterRows(scratch.Get(), row, endRow, column, endColumn, progress ? &counter : nullptr,
                           ResultStores::Cached);
            }
            if (finished && pass == passes - 1)
                finished->RowsFinished(row, endRow);
        }
    }
    return RunEnd::Finished;
}

// Runs `passes` passes of `filterRows` over `height` rows, calling
// startPass(pass) before each, on the calling thread or on the shared
// pool's workers, with the progress and cancellation rules of FilterImage.
// `finished` (may be null) is told of the last pass's rows as they are done.
// With `callerWorks` (pieces that take a few milliseconds at most, as the
// fast kernel's do) the calling thread takes pieces too, between its reports.
RunEnd RunPasses(int height, int width, int passes, ProgressSink* progress, int threads,
                 const std::function<void(int)>& startPass, const RowsFilter& filterRows, FinishedRows* finished,
                 bool callerWorks)
{
    // 64-bit, so that large images with many passes still count correctly.
    const std::int64_t total = std::int64_t{height} * width * passes;
    const Pieces pieces = PiecesFor(height, width, std::max(threads, 1));
    const int workerCount = std::min(threads, pieces.Count());

    if (workerCount <= 1)
        return RunPassesAlone(height, width, passes, total, progress, pieces.stripColumns, startPass, filterRows,
                              finished);

    // Workers claim pieces and count finished pixels; the calling thread
    // reports (claiming pieces too between its reports, with callerWorks),
    // so the sink is never called elsewhere. The workers are the shared
    // pool's threads, started by the first run that needs them and kept
    // waiting for the next.
    // In the last pass, the strips of each band still to be done: the one
    // that finishes a band tells of its rows.
    std::vector<std::atomic<int>> stripsLeft(finished ? static_cast<std::size_t>(pieces.bands) : 0);
    bool lastPass = false;
    PieceClaims claims(pieces, workerCount);
    // Filters pieces [first, end), which lie in one cell.
    const auto filterPieces = [&](FastKernelScratch& scratch, int first, int end, KernelProgress* counter) {
        const Pieces::Place place = pieces.Locate(first);
        assert(end - first <= place.leftInCell);
        const int strip = place.strip, band = place.band, endBand = band + (end - first);
        const int firstRow = band * pieces.bandRows;
        const int endRow = SpanEnd(firstRow, (endBand - band) * pieces.bandRows, height);
        const int firstColumn = strip * pieces.stripColumns;
        filterRows(scratch, firstRow, endRow, firstColumn, SpanEnd(firstColumn, pieces.stripColumns, width), counter,
                   ResultStores::Streamed);
        // acq_rel: the band's other strips, stored by other threads, are
        // seen by the one that tells of the band.
        if (finished && lastPass)
            for (int b = band; b < endBand; ++b)
                if (stripsLeft[static_cast<std::size_t>(b)].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    const int bandRow = b * pieces.bandRows;
                    finished->RowsFinished(bandRow, SpanEnd(bandRow, pieces.bandRows, height));
                }
    };
    std::atomic<std::int64_t> done{0};
    ScratchLease callerScratch;
    SharedCounter callerCounter(done);
    int lastReported = -1;
    bool cancelled = false;
    const std::function<void()> report = [&] {
        const int percent = static_cast<int>(done.load(std::memory_order_relaxed) * 100 / total);
        if (progress) {
            progress->Report(percent);
            lastReported = percent;
        }
    };

    for (int pass = 0; pass < passes && !cancelled; ++pass) {
        if (CancelAsked(progress))
            return RunEnd::Cancelled;
        startPass(pass);
        lastPass = pass == passes - 1;
        if (lastPass)
            for (std::atomic<int>& left : stripsLeft)
                left.store(pieces.strips, std::memory_order_relaxed);
        claims.Restart();
        // A failure in a worker (out of memory) ends the pass and reaches
        // the caller as it would have without threads.
        std::exception_ptr failure;
        std::mutex failureMutex;
        const std::function<void(int)> work = [&](int) {
            try {
                SharedCounter counter(done);
                ScratchLease scratch;
                for (int first = 0, end = 0; claims.Claim(first, end);)
                    filterPieces(scratch.Get(), first, end, &counter);
            } catch (...) {
                claims.Stop();
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        };
        // When the sink throws or asks to stop, the workers take no more
        // bands; an exception leaves FilterImage once they have stopped.
        const std::function<void()> tick = [&] {
            try {
                report();
                if (!cancelled && CancelAsked(progress)) {
                    cancelled = true;
                    claims.Stop();
                }
            } catch (...) {
                claims.Stop();
                throw;
            }
        };
        // The calling thread's share: pieces until none is left, reporting
        // about every report interval in between. It is awake at once,
        // while the workers are still being woken (on a virtual machine a
        // sleeping processor can take a few hundred microseconds to wake, a
        // tenth of a run on a 1024 x 1024 picture).
        const std::function<void()> workThenTick = [&] {
            try {
                auto nextReport = std::chrono::steady_clock::now() + kReportInterval;
                for (int first = 0, end = 0; claims.Claim(first, end);) {
                    filterPieces(callerScratch.Get(), first, end, &callerCounter);
                    if (const auto now = std::chrono::steady_clock::now(); now >= nextReport) {
                        callerCounter.Flush();
                        tick();
                        nextReport = now + kReportInterval;
                    }
                }
            } catch (...) {
                claims.Stop();
                throw;
            }
            callerCounter.Flush();
            tick();
        };
        const int started = callerWorks ? WorkerPool::Shared().Run(workerCount - 1, work, workThenTick, kReportInterval)
                                        : WorkerPool::Shared().Run(workerCount, work, tick, kReportInterval);
        if (failure)
            std::rethrow_exception(failure);
        if (started == 0) {
            // No thread to be had: the calling thread works, reporting after each piece.
            for (int first = 0, end = 0; claims.Claim(first, end);) {
                filterPieces(callerScratch.Get(), first, end, &callerCounter);
                callerCounter.Flush();  // the report counts the whole piece
                tick();
            }
        }
    }
    if (cancelled)
        return RunEnd::Cancelled;
    if (progress && lastReported != 100)
        progress->Report(100);
    return RunEnd::Finished;
}

// The row starts of a picture's grid, for the kernel's row accessor.
template <class Byte, class Grid>
std::vector<Byte*> RowTable(Grid& grid)
{
    std::vector<Byte*> rows;
    rows.reserve(grid.size());
    for (auto& row : grid)
        rows.push_back(row.data());
    return rows;
}

}  // namespace

RunEnd FilterImage(T2DByteArray& source, T2DByteArray& result, int height, int width, const FilterSettings& settings,
                   ProgressSink* progress, int threads)
{
    const int passes = settings.PassNum;
    if (passes <= 0 || height <= 0 || width <= 0)
        return RunEnd::Finished;

    if (!IsPictureGrid(source, height, width) || !IsPictureGrid(result, height, width)) {
        const std::int64_t total = std::int64_t{height} * width * passes;
        return FilterUnevenGrid(source, result, height, width, settings, progress, total);
    }

    const bool fast = FastKernelHandles(settings.MaskType, settings.MaskSize);
    // Every pass reads the previous pass's result as it stood at the end of
    // that pass: the grids swap between passes (their rows stay where they
    // are, so the row tables swap with them), and no pass writes the grid it
    // reads.
    std::vector<const std::uint8_t*> sourceRows = RowTable<const std::uint8_t>(source);
    std::vector<std::uint8_t*> resultRows = RowTable<std::uint8_t>(result);
    const auto startPass = [&](int pass) {
        if (pass == 0)
            return;
        std::swap(source, result);
        sourceRows = RowTable<const std::uint8_t>(source);
        resultRows = RowTable<std::uint8_t>(result);
    };
    const RowsFilter filterRows = [&](FastKernelScratch& scratch, int firstRow, int endRow, int firstColumn,
                                      int endColumn, KernelProgress* counter, ResultStores stores) {
        if (fast)
            FilterRowsFast(SourceRows(sourceRows.data()), ResultRows(resultRows.data()), height, width, firstRow,
                           endRow, settings, scratch, counter, firstColumn, endColumn, stores);
        else
            PlainRows(source, result, firstRow, endRow, firstColumn, endColumn, settings, counter);
    };
    return RunPasses(height, width, passes, progress, threads, startPass, filterRows, nullptr, fast);
}

RunEnd FilterPlanes(PixelPlane work, PixelPlane result, const FilterSettings& settings, ProgressSink* progress,
                    int threads, FinishedRows* finished)
{
    const int passes = settings.PassNum;
    const int height = work.height;
    const int width = work.width;
    assert(result.height == height && result.width == width);
    if (passes <= 0 || height <= 0 || width <= 0)
        return RunEnd::Finished;

    if (!FastKernelHandles(settings.MaskType, settings.MaskSize)) {
        // Settings outside the kernel's reach (no program produces them):
        // the plain routine, on a grid copy of the picture.
        T2DByteArray source = MakeGrid(height, width);
        for (int row = 0; row < height; ++row)
            std::copy_n(work.Row(row), width, source[row].begin());
        T2DByteArray filtered = source;
        const RunEnd end = FilterImage(source, filtered, height, width, settings, progress, threads);
        for (int row = 0; row < height; ++row)
            std::copy_n(filtered[row].begin(), width, result.Row(row));
        if (end == RunEnd::Finished && finished)
            finished->RowsFinished(0, height);
        return end;
    }

    // Odd passes read `work` and write `result`, even ones the other way
    // round; after an even number the last result is copied over.
    int currentPass = 0;
    const auto startPass = [&](int pass) { currentPass = pass; };
    const RowsFilter alternating = [&](FastKernelScratch& scratch, int firstRow, int endRow, int firstColumn,
                                       int endColumn, KernelProgress* counter, ResultStores stores) {
        const PixelPlane& in = currentPass % 2 == 0 ? work : result;
        const PixelPlane& out = currentPass % 2 == 0 ? result : work;
        FilterRowsFast(SourceRows(ConstPixelPlane{in.data, in.stride, width, height}), ResultRows(out), height, width,
                       firstRow, endRow, settings, scratch, counter, firstColumn, endColumn, stores);
    };
    // After an even number of passes the rows are final only once copied.
    const RunEnd end = RunPasses(height, width, passes, progress, threads, startPass, alternating,
                                 passes % 2 == 1 ? finished : nullptr, true);
    if (end == RunEnd::Finished && passes % 2 == 0) {
        for (int row = 0; row < height; ++row)
            std::memcpy(result.Row(row), work.Row(row), static_cast<std::size_t>(width));
        if (finished)
            finished->RowsFinished(0, height);
    }
    return end;
}

}  // namespace orbelt
