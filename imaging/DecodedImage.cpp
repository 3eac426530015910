// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/DecodedImage.h"

#include <algorithm>
#include <utility>

namespace orbelt {

Palette GreyPalette(int maxValue)
{
    maxValue = std::clamp(maxValue, 1, 255);
    Palette palette(static_cast<std::size_t>(maxValue) + 1);
    for (int value = 0; value <= maxValue; ++value) {
        const auto grey = static_cast<std::uint8_t>((value * 255 + maxValue / 2) / maxValue);
        palette[static_cast<std::size_t>(value)] = BgrColor{grey, grey, grey};
    }
    return palette;
}

Palette PaletteCoveringIndices(const IndexedBitmap& bitmap)
{
    return PaletteCoveringIndex(
        bitmap.palette, bitmap.pixels.empty() ? 0 : *std::max_element(bitmap.pixels.begin(), bitmap.pixels.end()));
}

Palette PaletteCoveringIndex(const Palette& source, std::uint8_t largestIndex)
{
    Palette palette = source;
    if (palette.size() > 256)
        palette.resize(256);
    if (palette.size() <= largestIndex)
        palette.resize(std::size_t{largestIndex} + 1);
    return palette;
}

DecodedImage RefusedImage(ImageFormat format, ImageVerdict verdict, std::string reason)
{
    DecodedImage image;
    image.format = format;
    image.verdict = verdict;
    image.reason = std::move(reason);
    return image;
}

}  // namespace orbelt
