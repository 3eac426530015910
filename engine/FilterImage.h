#pragma once

#include "engine/FilterSettings.h"
#include "engine/ProgressSink.h"
#include "engine/T2DByteArray.h"

namespace orbelt {

// Filters the image PassNum times (not at all when PassNum is 0 or less).
// On entry `source` and `result` are two separate grids of `height` rows and
// `width` columns that both hold the image; on return `result` holds the
// filtered image and `source` the input of the last pass. Every pass reads the
// complete, unchanged result of the previous pass. Pixels are visited row by
// row from the top, each row from the left, and `progress` (may be null) gets
// the truncated percentage of all pixels of all passes done after each one.
// `threads` is the number of worker threads the run may use (1: only the
// calling thread).
void FilterImage(T2DByteArray& source, T2DByteArray& result, int height, int width,
                 const FilterSettings& settings, ProgressSink* progress, int threads = 1);

}  // namespace orbelt
