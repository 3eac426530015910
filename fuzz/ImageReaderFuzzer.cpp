// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to one of the PNG, TIFF and PGM readers (chosen
// when the fuzzer is built) and checks what they promise: no crash, no read
// outside the input, no allocation beyond what the input can hold, a
// one-line reason for every refusal, and for every accepted picture a
// bitmap that survives the trip through the same format's writer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/ImageFile.h"
#include "imaging/PgmFile.h"
#include "imaging/PngFile.h"
#include "imaging/TiffFile.h"

namespace {

using namespace orbelt;

#if defined(ORBELT_FUZZ_PNG)
constexpr ImageFormat kFormat = ImageFormat::Png;
// A byte of Deflate data gives at most 1032 bytes, each up to 8 pixels.
constexpr std::uint64_t kPixelsPerByte = 1032 * 8;
DecodedImage Decode(std::span<const std::uint8_t> bytes)
{
    return DecodePng(bytes);
}
#elif defined(ORBELT_FUZZ_TIFF)
constexpr ImageFormat kFormat = ImageFormat::Tiff;
constexpr std::uint64_t kPixelsPerByte = 4096;
DecodedImage Decode(std::span<const std::uint8_t> bytes)
{
    return DecodeTiff(bytes);
}
#else
constexpr ImageFormat kFormat = ImageFormat::Pgm;
constexpr std::uint64_t kPixelsPerByte = 1;
DecodedImage Decode(std::span<const std::uint8_t> bytes)
{
    return DecodePgm(bytes);
}
#endif

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckAccepted(const DecodedImage& image, std::size_t inputSize)
{
    const IndexedBitmap& bitmap = image.bitmap;
    Require(image.format == kFormat);
    Require(bitmap.width > 0 && bitmap.height > 0);
    const std::uint64_t cells = std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height);
    Require(bitmap.pixels.size() == cells);
    Require(cells <= inputSize * kPixelsPerByte);
    Require(!bitmap.palette.empty() && bitmap.palette.size() <= 256);
    const std::uint8_t largest = *std::max_element(bitmap.pixels.begin(), bitmap.pixels.end());
    if (image.kind == ImageKind::Grey) {
        Require(image.maxValue >= 1 && image.maxValue <= 255);
        Require(largest <= image.maxValue);
        Require(bitmap.palette == GreyPalette(image.maxValue));
    }

    // The same format's writer gives a file that reads back as the same
    // picture: the same values (grey ones scaled to 0..255 where the format
    // keeps no maxval) and the same palette.
    const EncodedImage encoded = EncodeImage(kFormat, image, bitmap, false);
    Require(encoded.Ok());
    const DecodedImage again = DecodeImage(encoded.bytes);
    Require(again.verdict == ImageVerdict::Accepted);
    Require(again.kind == image.kind);
    Require(again.bitmap.width == bitmap.width && again.bitmap.height == bitmap.height);
    const bool scaled = image.kind == ImageKind::Grey && kFormat != ImageFormat::Pgm && image.maxValue != 255;
    for (std::size_t i = 0; i < cells; ++i)
        Require(again.bitmap.pixels[i] == (scaled ? bitmap.palette[bitmap.pixels[i]].red : bitmap.pixels[i]));
    if (image.kind == ImageKind::Palette)
        Require(std::equal(bitmap.palette.begin(), bitmap.palette.end(), again.bitmap.palette.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const DecodedImage image = Decode(std::span<const std::uint8_t>(data, size));
    if (image.verdict == ImageVerdict::Accepted) {
        CheckAccepted(image, size);
    } else {
        Require(!image.reason.empty() && image.reason.find('\n') == std::string::npos);
        Require(image.bitmap.pixels.empty());
    }
    return 0;
}
