#include "engine/FilterImage.h"

#include <cstdint>
#include <utility>

#include "engine/unRoutine.h"

namespace orbelt {

void FilterImage(T2DByteArray& source, T2DByteArray& result, int height, int width,
                 const FilterSettings& settings, ProgressSink* progress, int /*threads*/)
{
    const int passes = settings.PassNum;
    if (passes <= 0 || height <= 0 || width <= 0)
        return;
    // 64-bit, so that large images with many passes still count correctly.
    const std::int64_t total = std::int64_t{height} * width * passes;
    std::int64_t done = 0;

    for (int pass = 0; pass < passes; ++pass) {
        if (pass > 0)
            std::swap(source, result);  // the previous result becomes this pass's frozen input
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                result[row][column] = AdaptiveMedianPixel(source, column, row, settings.MaskType,
                                                          settings.MaskSize, settings.Porog);
                ++done;
                if (progress)
                    progress->Report(static_cast<int>(done * 100 / total));
            }
        }
    }
}

}  // namespace orbelt
