// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PngFile.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

namespace orbelt {
namespace {

// The largest side a PNG may have (2^31 - 1), which a grid can hold too;
// libpng's own default of a million would refuse sound files. The
// compressed data must still be able to give every row (below) before
// anything is allocated.
constexpr png_uint_32 kLargestSide = 0x7FFFFFFF;
// Ancillary chunks (text, colour profiles) are skipped, but libpng still
// allocates each one it reads; none of ours needs more.
constexpr png_alloc_size_t kLargestChunk = 8u << 20;
// Deflate cannot expand its input by more than this factor, so a picture
// that needs more bytes than its compressed data can give is cut short
// or lying about its size.
constexpr std::uint64_t kDeflateRatio = 1032;

struct ReadState {
    std::span<const std::uint8_t> bytes;
    std::uint64_t compressed = 0;  // the IDAT chunks' length
    std::size_t position = 0;
    char message[200] = {};
};

// libpng's messages name chunks and fields; anything that is not printable
// becomes a space, so that the reason stays one line.
void KeepMessage(char (&message)[200], png_const_charp text)
{
    std::snprintf(message, sizeof message, "%s", text);
    for (char& c : message)
        if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F))
            c = ' ';
}

void RaiseError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    KeepMessage(state->message, message);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->bytes.size() - state->position < length)
        png_error(png, "file cut short");
    std::memcpy(out, state->bytes.data() + state->position, length);
    state->position += length;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Walks the chunk list (each chunk is length, type, data, checksum)
// without reading the data: the total length of the IDAT chunks, or
// nothing when a chunk runs past the end of the file. libpng allocates a
// chunk's claimed length before it reads it, so a claim the file cannot
// back is refused here.
std::optional<std::uint64_t> CompressedLength(std::span<const std::uint8_t> bytes, std::string& problem)
{
    std::uint64_t total = 0;
    for (std::size_t at = sizeof kPngSignature; at < bytes.size();) {
        if (bytes.size() - at < 12) {
            problem = "file cut short";
            return std::nullopt;
        }
        const std::uint64_t length = BigEndian32(bytes, at);
        const bool idat = std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
        if (length > bytes.size() - at - 12) {
            const bool named = std::all_of(bytes.data() + at + 4, bytes.data() + at + 8,
                                           [](std::uint8_t c) { return std::isalpha(c); });
            problem = (named ? "the " +
                                   std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8) +
                                   " chunk"
                             : std::string("a chunk")) +
                      " runs past the end of the file";
            return std::nullopt;
        }
        if (idat)
            total += length;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return total;
}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

// What a PNG that is not one 8-bit (or lower) channel holds, and how to
// make one that is.
std::string OtherKind(const Header& header)
{
    const std::string depth = std::to_string(header.bitDepth) + "-bit ";
    switch (header.colourType) {
    case PNG_COLOR_TYPE_GRAY: return depth + "grey PNG; convert it with: convert in.png -depth 8 out.png";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return depth + "grey PNG with alpha; convert it with: convert in.png -alpha off -depth 8 out.png";
    case PNG_COLOR_TYPE_RGB:
        return depth + "RGB PNG; convert it with: convert in.png -colorspace Gray -depth 8 out.png";
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return depth +
               "RGB PNG with alpha; convert it with: convert in.png -alpha off -colorspace Gray -depth 8 out.png";
    default: return depth + "PNG of colour type " + std::to_string(header.colourType);
    }
}

// The libpng calls, under its error handler: libpng reports a damaged file
// by jumping back here, so nothing with a destructor may be created in
// this function; everything it fills lives in `image`.
bool ReadGuarded(png_structp png, png_infop info, ReadState& state, Header& header, DecodedImage& image)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_set_read_fn(png, &state, ReadFromMemory);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colourType, nullptr, nullptr,
                 nullptr);
    const bool oneChannel = header.colourType == PNG_COLOR_TYPE_GRAY || header.colourType == PNG_COLOR_TYPE_PALETTE;
    if (!oneChannel || header.bitDepth > 8) {
        image.verdict = ImageVerdict::NotEightBit;
        image.reason = OtherKind(header);
        return true;
    }
    // Each row carries one filter byte; the rows of an interlaced picture
    // come in seven passes, a little longer altogether.
    const std::uint64_t rowBytes = (std::uint64_t{header.width} * header.bitDepth + 7) / 8 + 1;
    if (std::uint64_t{header.height} * rowBytes > state.compressed * kDeflateRatio + 1024) {
        image.reason = "not a sound PNG file: too little compressed data for " + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + " pixels";
        return true;
    }

    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != PNG_INFO_PLTE || count <= 0)
            png_error(png, "no palette");
        image.kind = ImageKind::Palette;
        image.bitmap.palette.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            image.bitmap.palette[static_cast<std::size_t>(i)] = BgrColor{entries[i].blue, entries[i].green,
                                                                         entries[i].red};
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) == PNG_INFO_tRNS && alpha && alphaCount > 0)
            image.paletteAlpha.assign(alpha, alpha + std::min(alphaCount, count));
    } else {
        image.kind = ImageKind::Grey;
        image.maxValue = (1 << header.bitDepth) - 1;
        image.bitmap.palette = GreyPalette(image.maxValue);
    }
    if (header.bitDepth < 8)
        png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.bitmap.width = static_cast<int>(header.width);
    image.bitmap.height = static_cast<int>(header.height);
    image.bitmap.pixels.resize(std::size_t{header.width} * header.height);
    // Row by row into the picture, each pass of an interlaced one over the
    // last (as png_read_image does, without its table of rows, which for a
    // tall narrow picture would take more memory than its pixels).
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 row = 0; row < header.height; ++row)
            png_read_row(png, image.bitmap.Row(static_cast<int>(row)), nullptr);
    png_read_end(png, nullptr);
    image.verdict = ImageVerdict::Accepted;
    return true;
}

struct WriteState {
    std::vector<std::uint8_t>* out = nullptr;
    char message[200] = {};
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out->insert(state->out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

void RaiseWriteError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    KeepMessage(state->message, message);
    png_longjmp(png, 1);
}

bool WriteGuarded(png_structp png, png_infop info, WriteState& state, const IndexedBitmap& bitmap, ImageKind kind,
                  const std::vector<png_color>& palette, std::span<const std::uint8_t> alpha)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_set_write_fn(png, &state, WriteToMemory, FlushNothing);
    const bool grey = kind == ImageKind::Grey;
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!grey) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!alpha.empty())
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
    png_write_info(png, info);
    for (int row = 0; row < bitmap.height; ++row)
        png_write_row(png, bitmap.Row(row));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

DecodedImage DecodePng(std::span<const std::uint8_t> bytes)
{
    DecodedImage image;
    image.format = ImageFormat::Png;
    if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        image.reason = "not a sound PNG file: no PNG signature";
        return image;
    }
    ReadState state;
    state.bytes = bytes;
    std::string problem;
    const auto compressed = CompressedLength(bytes, problem);
    if (!compressed) {
        image.reason = "not a sound PNG file: " + problem;
        return image;
    }
    state.compressed = *compressed;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, RaiseError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        image.reason = "not a sound PNG file: out of memory";
        return image;
    }
    Header header;
    const bool read = ReadGuarded(png, info, state, header, image);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) {
        image = RefusedImage(ImageFormat::Png, ImageVerdict::Damaged,
                             std::string("not a sound PNG file: ") + state.message);
    }
    return image;
}

EncodedImage EncodePng(const IndexedBitmap& bitmap, ImageKind kind, int maxValue,
                       std::span<const std::uint8_t> paletteAlpha)
{
    EncodedImage encoded;
    if (bitmap.Empty()) {
        encoded.error = "an empty picture";
        return encoded;
    }
    // Grey values are written in the full range PNG readers expect; a
    // palette is written with an entry for every index used.
    const IndexedBitmap* source = &bitmap;
    IndexedBitmap greys;
    if (kind == ImageKind::Grey && maxValue != 255) {
        greys = bitmap;
        const Palette levels = GreyPalette(maxValue);
        for (std::uint8_t& value : greys.pixels)
            value = value < levels.size() ? levels[value].red : 255;
        source = &greys;
    }
    std::vector<png_color> palette;
    if (kind == ImageKind::Palette) {
        for (const BgrColor& colour : PaletteCoveringIndices(bitmap))
            palette.push_back(png_color{colour.red, colour.green, colour.blue});
    }
    const std::span<const std::uint8_t> alpha = paletteAlpha.subspan(0, std::min(paletteAlpha.size(), palette.size()));

    WriteState state;
    state.out = &encoded.bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, RaiseWriteError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        encoded.error = "out of memory";
        return encoded;
    }
    const bool written = WriteGuarded(png, info, state, *source, kind, palette, alpha);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        encoded.bytes.clear();
        encoded.error = state.message[0] ? state.message : "cannot encode PNG";
    }
    return encoded;
}

}  // namespace orbelt
