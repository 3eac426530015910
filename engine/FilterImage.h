// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/FilterSettings.h"
#include "engine/PixelPlane.h"
#include "engine/ProgressSink.h"
#include "engine/T2DByteArray.h"

namespace orbelt {

// How a run ended: every pass done, or stopped because the progress sink
// asked for it (the result is then only partly filtered).
enum class RunEnd { Finished, Cancelled };

// Filters the image PassNum times (not at all when PassNum is 0 or less).
// On entry `source` and `result` are two separate grids of `height` rows and
// `width` columns that both hold the image; on return `result` holds the
// filtered image and `source` the input of the last pass. Every pass reads the
// complete, unchanged result of the previous pass. Each pixel gets exactly the
// value AdaptiveMedianPixel gives it.
//
// `threads` is the number of worker threads the run may use. With 1 (or
// less) everything happens on the calling thread: pixels are stored band by
// band from the top (32 rows, each band in strips of 256 columns from the
// left, each strip row by row; a picture up to 256 wide row by row), and
// `progress` (may be null) gets the truncated percentage of all pixels of
// all passes done after each one. With more, workers filter pieces (strips
// of bands of rows) and the calling thread reports the
// percentage done about every 10 ms while they work, and 100 at the end.
// Either way Report is only ever called on the calling thread, the
// percentages never decrease, and the last one is 100.
//
// The fast kernel and the threads need every row of both grids to be
// `width` long, as grids made from a picture are; for other grids the run
// falls back to the plain routine on the calling thread, which takes its
// bounds from the grid itself.
//
// Between bands of rows, and at every report while workers run, the run asks
// progress->CancelRequested() on the calling thread and stops when it says so.
RunEnd FilterImage(T2DByteArray& source, T2DByteArray& result, int height, int width, const FilterSettings& settings,
                   ProgressSink* progress, int threads = 1);

// Told of the result's rows as they take their final values, while the run
// goes on, so that they can be used (written out, shown) before it ends.
class FinishedRows {
public:
    virtual ~FinishedRows() = default;
    // Rows [firstRow, endRow) of the result hold their final values; the run
    // writes them no more. Called on the thread that finished them (the
    // calling thread or a worker), on several threads at once, in no set
    // order. A run that finishes tells of every row exactly once before it
    // returns; a cancelled or failed one of some rows. An exception thrown
    // here ends the run and leaves FilterPlanes, as a worker's failure does.
    virtual void RowsFinished(int firstRow, int endRow) = 0;
};

// The same filter over pictures held in one block each, read and written
// where they lie. On entry `work` holds the image and `result` is a plane of
// the same size in separate memory (what it holds is ignored). On return
// `result` holds the filtered image; `work` is unchanged after one pass and
// holds an intermediate pass after more. Progress, threads and cancellation
// as for FilterImage. `finished` (may be null) is told of the result's rows
// as they become final.
RunEnd FilterPlanes(PixelPlane work, PixelPlane result, const FilterSettings& settings, ProgressSink* progress,
                    int threads = 1, FinishedRows* finished = nullptr);

}  // namespace orbelt
