// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/Bitmap.h"

namespace orbelt {

// The file formats the command-line tool reads and writes.
enum class ImageFormat { Bmp, Png, Tiff, Pgm };

enum class ImageVerdict {
    Accepted,     // one 8-bit channel, decoded
    NotEightBit,  // a sound picture of another kind (colour, 16-bit, alpha...), or an empty file
    Damaged,      // not a picture this program knows, or one that cannot be trusted
};

// Grey pictures hold brightness values; palette pictures hold colour-table
// indices. The filter works on the bytes either way.
enum class ImageKind { Grey, Palette };

// A picture read from any of the formats, as one 8-bit channel. For a grey
// picture `bitmap.palette` is the grey each value stands for: value v shows
// as 255 * v / maxValue, so that a 4-bit grey PNG or a PGM with a maxval of
// 100 looks as it should in a colour output while its values are filtered
// as they are.
struct DecodedImage {
    ImageVerdict verdict = ImageVerdict::Damaged;
    // Why it is not Accepted: one line that names what the file is and,
    // for pictures of another kind, how to convert them.
    std::string reason;
    std::optional<ImageFormat> format;  // the format recognised, even when not accepted
    ImageKind kind = ImageKind::Palette;
    IndexedBitmap bitmap;  // filled only when Accepted
    int maxValue = 255;    // grey only: the largest value a pixel may take
    // What a writer of the same format keeps: a PNG palette's transparency
    // and a TIFF file's compression scheme.
    std::vector<std::uint8_t> paletteAlpha;
    int tiffCompression = 1;
};

// The result of writing a picture into memory: the file's bytes, or why not.
struct EncodedImage {
    std::vector<std::uint8_t> bytes;
    std::string error;  // non-empty when the picture cannot be written in this format
    bool Ok() const { return error.empty(); }
};

// The greys of a grey picture whose values run from 0 to maxValue.
Palette GreyPalette(int maxValue);

// The bitmap's palette cut to 256 entries, or extended with black entries
// up to the largest index a pixel uses, so that every pixel has a colour.
Palette PaletteCoveringIndices(const IndexedBitmap& bitmap);
// The same for a picture whose largest index is known.
Palette PaletteCoveringIndex(const Palette& palette, std::uint8_t largestIndex);

DecodedImage RefusedImage(ImageFormat format, ImageVerdict verdict, std::string reason);

}  // namespace orbelt
