// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ImageFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/PgmFile.h"
#include "imaging/PngFile.h"
#include "imaging/ResultImage.h"
#include "imaging/TiffFile.h"

namespace orbelt {
namespace {

struct FormatNames {
    ImageFormat format;
    std::string_view name;
    std::string_view extension;
};

constexpr std::array<FormatNames, 4> kFormats = {{
    {ImageFormat::Bmp, "bmp", ".bmp"},
    {ImageFormat::Png, "png", ".png"},
    {ImageFormat::Tiff, "tiff", ".tif"},
    {ImageFormat::Pgm, "pgm", ".pgm"},
}};

// ImageMagick writes BMP files of 16 colours or fewer with 4 or 1 bits per
// pixel, so the way out for this tool is a PNG.
constexpr std::string_view kBmpConversion = "; convert it with: convert in.bmp -colorspace Gray -depth 8 out.png";

DecodedImage DecodeBmp(std::span<const std::uint8_t> bytes)
{
    BmpReadResult read = ReadBmp(bytes);
    if (read.verdict != BmpVerdict::Accepted) {
        const ImageVerdict verdict = read.verdict == BmpVerdict::NotEightBit ? ImageVerdict::NotEightBit
                                                                             : ImageVerdict::Damaged;
        return RefusedImage(ImageFormat::Bmp, verdict, BmpRefusal(read.verdict, read.reason, bytes.empty()));
    }
    DecodedImage image;
    image.verdict = ImageVerdict::Accepted;
    image.format = ImageFormat::Bmp;
    image.kind = ImageKind::Palette;
    image.bitmap = std::move(read.bitmap);
    return image;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Pictures of formats this program does not read, recognised so that the
// message can say how to convert them.
std::optional<std::string> OtherFormat(std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view kConvert = "; convert it with: convert ";
    if (StartsWith(bytes, "\xFF\xD8\xFF"))
        return "a JPEG file" + std::string(kConvert) + "in.jpg -colorspace Gray -depth 8 out.png";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a"))
        return "a GIF file" + std::string(kConvert) + "in.gif -colorspace Gray -depth 8 out.png";
    if (StartsWith(bytes, "RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return "a WebP file" + std::string(kConvert) + "in.webp -colorspace Gray -depth 8 out.png";
    return std::nullopt;
}

bool IsExactGreyPalette(const Palette& palette, std::uint8_t largestIndex)
{
    if (palette.size() <= largestIndex)
        return false;
    for (std::size_t i = 0; i <= largestIndex; ++i)
        if (palette[i] !=
            BgrColor{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)})
            return false;
    return true;
}

std::uint8_t LargestIndex(const IndexedBitmap& bitmap)
{
    return bitmap.pixels.empty() ? 0 : *std::max_element(bitmap.pixels.begin(), bitmap.pixels.end());
}

}  // namespace

std::string_view FormatName(ImageFormat format)
{
    for (const FormatNames& entry : kFormats)
        if (entry.format == format)
            return entry.name;
    return {};
}

std::optional<ImageFormat> FormatFromName(std::string_view name)
{
    for (const FormatNames& entry : kFormats)
        if (entry.name == name)
            return entry.format;
    return std::nullopt;
}

std::string_view FormatExtension(ImageFormat format)
{
    for (const FormatNames& entry : kFormats)
        if (entry.format == format)
            return entry.extension;
    return {};
}

std::optional<ImageFormat> FormatFromFileName(std::string_view fileName)
{
    const auto slash = fileName.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(base.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".tiff")
        return ImageFormat::Tiff;
    for (const FormatNames& entry : kFormats)
        if (entry.extension == extension)
            return entry.format;
    return std::nullopt;
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || StartsWith(bytes, "BM"))
        return DecodeBmp(bytes);
    if (StartsWith(bytes, std::string_view(reinterpret_cast<const char*>(kPngSignature), sizeof kPngSignature)))
        return DecodePng(bytes);
    if (HasTiffSignature(bytes))
        return DecodeTiff(bytes);
    if (HasNetpbmSignature(bytes))
        return DecodePgm(bytes);
    if (auto other = OtherFormat(bytes)) {
        DecodedImage image;
        image.verdict = ImageVerdict::NotEightBit;
        image.reason = std::move(*other);
        return image;
    }
    DecodedImage image;
    image.reason = "not a BMP, PNG, TIFF or PGM file";
    return image;
}

std::string BmpRefusal(BmpVerdict verdict, const std::string& reason, bool empty)
{
    if (verdict == BmpVerdict::NotEightBit)
        return "not an 8-bit uncompressed palette BMP: " + reason + (empty ? "" : std::string(kBmpConversion));
    return "not a sound BMP file: " + reason;
}

bool HoldsExactGreys(const DecodedImage& image)
{
    if (image.kind == ImageKind::Grey)
        return true;
    return IsExactGreyPalette(image.bitmap.palette, LargestIndex(image.bitmap));
}

EncodedImage EncodeImage(ImageFormat format, const DecodedImage& source, const IndexedBitmap& result, bool indexedBmp)
{
    EncodedImage encoded;
    switch (format) {
    case ImageFormat::Bmp:
        encoded.bytes = indexedBmp ? EncodeBmp8(result) : EncodeBmp32(ResultImage(result));
        if (encoded.bytes.empty())
            encoded.error = "the result is too large for a BMP file (over 4 GiB)";
        return encoded;
    case ImageFormat::Png: return EncodePng(result, source.kind, source.maxValue, source.paletteAlpha);
    case ImageFormat::Tiff:
        return EncodeTiff(result, source.kind, source.maxValue,
                          source.format == ImageFormat::Tiff ? source.tiffCompression : 1);
    case ImageFormat::Pgm:
        if (source.kind != ImageKind::Grey && !IsExactGreyPalette(result.palette, LargestIndex(result))) {
            encoded.error = "a PGM file holds grey pictures only, and this one has a palette of other colours "
                            "(write PNG, TIFF or BMP instead)";
            return encoded;
        }
        return EncodePgm(result, source.kind == ImageKind::Grey ? source.maxValue : 255);
    }
    encoded.error = "unknown format";
    return encoded;
}

std::optional<std::string> PaletteOrderProblem(const DecodedImage& image)
{
    if (image.kind != ImageKind::Palette)
        return std::nullopt;
    return PaletteOrderProblem(image.bitmap.palette, LargestIndex(image.bitmap));
}

std::optional<std::string> PaletteOrderProblem(const Palette& all, std::uint8_t largestIndex)
{
    if (all.empty())
        return std::nullopt;
    // Entries past the largest index used (often black padding) do not count.
    const std::size_t used = std::min<std::size_t>(all.size(), largestIndex + 1u);
    const Palette palette(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(used));
    const bool grey = std::all_of(palette.begin(), palette.end(), [](const BgrColor& colour) {
        return colour.red == colour.green && colour.green == colour.blue;
    });
    if (!grey)
        return "the palette is not grey";
    const bool ordered = std::is_sorted(palette.begin(), palette.end(),
                                        [](const BgrColor& a, const BgrColor& b) { return a.red < b.red; });
    if (!ordered)
        return "the palette is grey but not in order of brightness";
    return std::nullopt;
}

}  // namespace orbelt
