// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tiffio.h>

namespace orbelt {
namespace {

// libtiff's own allocations (tag arrays, one strip's compressed bytes)
// stay below this; the pixels are allocated here, after the checks below.
constexpr tmsize_t kLargestLibraryAllocation = 256 << 20;
// As wide or as tall as a grid can hold; the data must still be able to
// give every pixel (below) before anything is allocated.
constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;

// One file in memory, read or written through libtiff's client callbacks.
struct MemoryFile {
    std::span<const std::uint8_t> input;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t position = 0;
    std::string error;  // libtiff's first error message
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t length = file->output ? file->output->size() : file->input.size();
    const std::uint8_t* data = file->output ? file->output->data() : file->input.data();
    if (size < 0 || file->position >= length)
        return 0;
    const auto count = static_cast<tmsize_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), length - file->position));
    std::memcpy(buffer, data + file->position, static_cast<std::size_t>(count));
    file->position += static_cast<std::uint64_t>(count);
    return count;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->output || size < 0)
        return -1;
    std::vector<std::uint8_t>& out = *file->output;
    const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
    if (end > out.size())
        out.resize(end);
    std::memcpy(out.data() + file->position, buffer, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t length = file->output ? file->output->size() : file->input.size();
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = length;
    file->position = base + offset;
    return file->position;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    auto* file = static_cast<MemoryFile*>(handle);
    return file->output ? file->output->size() : file->input.size();
}

int NoMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* handle, const char*, const char* format, va_list arguments)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->error.empty()) {
        char message[200];
        std::vsnprintf(message, sizeof message, format, arguments);
        // libtiff's messages may run over several lines; the reason is one.
        for (char& c : message)
            if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F))
                c = ' ';
        file->error = message;
    }
    return 1;  // handled: nothing goes to standard error
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle Open(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, &file);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, NoMap,
                                   NoUnmap, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

DecodedImage Damaged(const MemoryFile& file, const std::string& what)
{
    return RefusedImage(ImageFormat::Tiff, ImageVerdict::Damaged,
                        "not a sound TIFF file: " + (file.error.empty() ? what : file.error));
}

// `conversion` holds the options, or ends with its own output name.
DecodedImage OtherKind(std::string what, std::string_view conversion)
{
    const bool named = conversion.find("out.") != std::string_view::npos;
    return RefusedImage(ImageFormat::Tiff, ImageVerdict::NotEightBit,
                        std::move(what) + "; convert it with: convert in.tif " + std::string(conversion) +
                            (named ? "" : " out.tif"));
}

bool IsReadableCompression(std::uint16_t compression)
{
    return compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
           compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE ||
           compression == COMPRESSION_PACKBITS;
}

// How many bytes one compressed byte can become, at most: LZW codes of 9
// or more bits stand for strings of up to 4096 bytes, a Deflate stream
// cannot expand beyond 1032 times, a PackBits pair gives 128 bytes.
std::uint64_t LargestExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_PACKBITS: return 64;
    default: return 1;
    }
}

// The colour map's entries are 16-bit; some writers put 8-bit values in
// them, which the libraries recognise by no entry exceeding 255.
Palette PaletteFromColourMap(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue)
{
    const bool eightBit = std::all_of(red, red + 256, [](std::uint16_t v) { return v < 256; }) &&
                          std::all_of(green, green + 256, [](std::uint16_t v) { return v < 256; }) &&
                          std::all_of(blue, blue + 256, [](std::uint16_t v) { return v < 256; });
    const int shift = eightBit ? 0 : 8;
    Palette palette(256);
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = BgrColor{static_cast<std::uint8_t>(blue[i] >> shift), static_cast<std::uint8_t>(green[i] >> shift),
                              static_cast<std::uint8_t>(red[i] >> shift)};
    return palette;
}

bool ReadStrips(TIFF* tiff, IndexedBitmap& bitmap)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, static_cast<std::uint32_t>(bitmap.height));
    const auto width = static_cast<std::size_t>(bitmap.width);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(bitmap.height); top += rowsPerStrip) {
        const std::uint32_t rows = std::min<std::uint32_t>(rowsPerStrip,
                                                           static_cast<std::uint32_t>(bitmap.height) - top);
        const auto size = static_cast<tmsize_t>(rows * width);
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), bitmap.Row(static_cast<int>(top)), size) != size)
            return false;
    }
    return true;
}

bool ReadTiles(TIFF* tiff, IndexedBitmap& bitmap)
{
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileSize = TIFFTileSize(tiff);
    if (tileWidth == 0 || tileHeight == 0 || tileSize != static_cast<tmsize_t>(std::uint64_t{tileWidth} * tileHeight))
        return false;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
    const auto width = static_cast<std::uint32_t>(bitmap.width);
    const auto height = static_cast<std::uint32_t>(bitmap.height);
    for (std::uint32_t top = 0; top < height; top += tileHeight) {
        for (std::uint32_t left = 0; left < width; left += tileWidth) {
            if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, 0), tile.data(), tileSize) != tileSize)
                return false;
            const std::uint32_t columns = std::min(tileWidth, width - left);
            for (std::uint32_t row = 0; row < tileHeight && top + row < height; ++row)
                std::memcpy(bitmap.Row(static_cast<int>(top + row)) + left, tile.data() + std::size_t{row} * tileWidth,
                            columns);
        }
    }
    return true;
}

}  // namespace

bool HasTiffSignature(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return false;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
    const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
    return little || big;
}

DecodedImage DecodeTiff(std::span<const std::uint8_t> bytes)
{
    MemoryFile file;
    file.input = bytes;
    const TiffHandle handle = Open(file, "rm");
    if (!handle)
        return Damaged(file, "cannot read the directory");
    TIFF* tiff = handle.get();

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return Damaged(file, "no picture size");
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return Damaged(file, "no photometric interpretation");
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return Damaged(file, std::to_string(width) + " x " + std::to_string(height) + " pixels");

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    if (samples != 1)
        return OtherKind("TIFF with " + std::to_string(samples) + " samples per pixel (colour, or grey with alpha)",
                         "-alpha off -colorspace Gray -depth 8");
    if (!grey && !palette)
        return OtherKind("TIFF of photometric interpretation " + std::to_string(photometric),
                         "-colorspace Gray -depth 8");
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
        return OtherKind(std::to_string(bits) + "-bit " +
                             (format == SAMPLEFORMAT_IEEEFP ? "floating-point" : "signed") + " grey TIFF",
                         "-depth 8");
    if (bits != 8)
        // ImageMagick writes a palette of 16 colours or fewer into a TIFF
        // with fewer bits again, but into a PNG of any depth this tool reads.
        return OtherKind(std::to_string(bits) + "-bit " + (palette ? "palette" : "grey") + " TIFF",
                         palette ? "PNG8:out.png" : "-depth 8");
    if (!IsReadableCompression(compression))
        return OtherKind("TIFF with compression scheme " + std::to_string(compression), "-compress lzw");

    // Every strip (or tile) must lie inside the file, and together they
    // must be able to hold the picture, before the pixels are allocated.
    const std::uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t compressed = 0;
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, piece, &error);
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff, piece, &error);
        if (error || offset > bytes.size() || count > bytes.size() - offset)
            return Damaged(file, "strip or tile " + std::to_string(piece) + " lies outside the file");
        compressed += count;
    }
    // Strips may overlap, even all point at the same bytes: together they
    // hold no more than the file does.
    compressed = std::min<std::uint64_t>(compressed, bytes.size());
    if (std::uint64_t{width} * height > compressed * LargestExpansion(compression))
        return Damaged(file,
                       "too little data for " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // A tile is decoded whole, so it must fit in what the strips can give too.
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        if (std::uint64_t{tileWidth} * tileHeight > compressed * LargestExpansion(compression))
            return Damaged(file, "too little data for tiles of " + std::to_string(tileWidth) + " x " +
                                     std::to_string(tileHeight) + " pixels");
    }

    DecodedImage image;
    image.format = ImageFormat::Tiff;
    image.tiffCompression = compression;
    IndexedBitmap& bitmap = image.bitmap;
    if (palette) {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return Damaged(file, "palette picture without a colour map");
        bitmap.palette = PaletteFromColourMap(red, green, blue);
        image.kind = ImageKind::Palette;
    } else if (photometric == PHOTOMETRIC_MINISWHITE) {
        bitmap.palette = GreyPalette(255);
        std::reverse(bitmap.palette.begin(), bitmap.palette.end());
        image.kind = ImageKind::Palette;
    } else {
        bitmap.palette = GreyPalette(255);
        image.kind = ImageKind::Grey;
    }
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.pixels.resize(std::size_t{width} * height);
    if (!(TIFFIsTiled(tiff) ? ReadTiles(tiff, bitmap) : ReadStrips(tiff, bitmap)))
        return Damaged(file, "pixel data cannot be decoded");
    image.verdict = ImageVerdict::Accepted;
    return image;
}

EncodedImage EncodeTiff(const IndexedBitmap& bitmap, ImageKind kind, int maxValue, int compression)
{
    EncodedImage encoded;
    if (bitmap.Empty()) {
        encoded.error = "an empty picture";
        return encoded;
    }
    MemoryFile file;
    file.output = &encoded.bytes;
    {
        const TiffHandle handle = Open(file, "w");
        TIFF* tiff = handle.get();
        if (!tiff) {
            encoded.error = file.error.empty() ? "cannot start a TIFF file" : file.error;
            return encoded;
        }
        const auto width = static_cast<std::uint32_t>(bitmap.width);
        const auto height = static_cast<std::uint32_t>(bitmap.height);
        const bool grey = kind == ImageKind::Grey;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                     IsReadableCompression(static_cast<std::uint16_t>(compression)) ? compression : COMPRESSION_NONE);
        const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(tiff, 0);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

        std::vector<std::uint8_t> levels(256);
        for (std::size_t value = 0; value < 256; ++value)
            levels[value] = static_cast<std::uint8_t>(value);
        if (grey && maxValue != 255) {
            const Palette greys = GreyPalette(maxValue);
            for (std::size_t value = 0; value < 256; ++value)
                levels[value] = value < greys.size() ? greys[value].red : 255;
        }
        if (!grey) {
            // The colour map always has 256 entries; those past the
            // palette are black.
            Palette palette = bitmap.palette;
            palette.resize(256);
            std::vector<std::uint16_t> red(256), green(256), blue(256);
            for (std::size_t i = 0; i < 256; ++i) {
                red[i] = static_cast<std::uint16_t>(palette[i].red * 257);
                green[i] = static_cast<std::uint16_t>(palette[i].green * 257);
                blue[i] = static_cast<std::uint16_t>(palette[i].blue * 257);
            }
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }

        std::vector<std::uint8_t> strip(std::size_t{rowsPerStrip} * width);
        for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
            const std::uint32_t rows = std::min(rowsPerStrip, height - top);
            const std::size_t size = std::size_t{rows} * width;
            const std::uint8_t* from = bitmap.Row(static_cast<int>(top));
            std::transform(from, from + size, strip.begin(), [&](std::uint8_t value) { return levels[value]; });
            if (TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), strip.data(), static_cast<tmsize_t>(size)) <
                0) {
                encoded.error = file.error.empty() ? "cannot encode TIFF" : file.error;
                break;
            }
        }
        if (encoded.error.empty() && !TIFFWriteDirectory(tiff))
            encoded.error = file.error.empty() ? "cannot write the TIFF directory" : file.error;
    }
    if (!encoded.error.empty())
        encoded.bytes.clear();
    return encoded;
}

}  // namespace orbelt
