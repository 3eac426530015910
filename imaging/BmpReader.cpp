// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "imaging/LittleEndian.h"

namespace orbelt {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionJpeg = 4;
constexpr std::uint32_t kCompressionPng = 5;
constexpr std::uint64_t kMaxColours = 256;

// The fields the decision needs, from either header family.
struct Header {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top row first
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kCompressionNone;
    std::uint32_t coloursUsed = 0;
};

BmpHeadersResult Verdict(BmpVerdict verdict, std::string reason, std::uint64_t bytesWanted = 0)
{
    BmpHeadersResult result;
    result.verdict = verdict;
    result.reason = std::move(reason);
    result.bytesWanted = bytesWanted;
    return result;
}

BmpHeadersResult Damaged(std::string reason, std::uint64_t bytesWanted = 0)
{
    return Verdict(BmpVerdict::Damaged, std::move(reason), bytesWanted);
}

bool IsBitCountInUse(std::uint16_t bitCount, std::uint32_t compression)
{
    switch (bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 64: return true;
    case 0:  // the bit count is inside the embedded image
        return compression == kCompressionJpeg || compression == kCompressionPng;
    default: return false;
    }
}

std::string CompressionName(std::uint32_t compression)
{
    switch (compression) {
    case 1: return "RLE8 compression";
    case 2: return "RLE4 compression";
    case 3: return "bit-field (or Huffman) compression";
    case 4: return "JPEG compression";
    case 5: return "PNG compression";
    case 6: return "alpha bit-field compression";
    default: return "compression type " + std::to_string(compression);
    }
}

// The colour table and pixel layout of an uncompressed 8-bit file, after
// every size they claim has been checked against the bytes present.
BmpHeadersResult EightBitLayout(std::span<const std::uint8_t> start, std::uint64_t fileSize, const Header& header,
                                std::uint32_t pixelOffset)
{
    const bool core = header.headerSize == kCoreHeaderSize;
    const std::uint64_t colourCount = core || header.coloursUsed == 0 ? kMaxColours : header.coloursUsed;
    if (colourCount > kMaxColours)
        return Damaged(std::to_string(colourCount) + " palette entries in an 8-bit image (at most 256)");
    const std::uint64_t entrySize = core ? 3 : 4;
    const std::uint64_t paletteStart = kFileHeaderSize + std::uint64_t{header.headerSize};
    const std::uint64_t paletteEnd = paletteStart + colourCount * entrySize;
    if (paletteEnd > start.size())
        return Damaged("colour table cut short", paletteEnd);

    // Pixel data may start after a gap, or (in some core-header files with a
    // short colour table) overlap the nominal 256-entry table; what matters is
    // that they lie behind the headers and inside the file.
    if (pixelOffset < paletteStart)
        return Damaged("pixel data offset " + std::to_string(pixelOffset) + " points into the headers");
    // Both dimensions are below 2^31 + 1, so these products cannot overflow 64 bits.
    BmpHeadersResult result;
    BmpLayout& layout = result.layout;
    layout.width = header.width;
    layout.height = header.height < 0 ? -header.height : header.height;
    layout.bottomUp = header.height > 0;
    layout.pixelOffset = pixelOffset;
    layout.stride = (static_cast<std::uint64_t>(layout.width) + 3) / 4 * 4;
    // The last row's padding may be missing: some writers drop it.
    layout.pixelBytes = layout.stride * static_cast<std::uint64_t>(layout.height - 1) +
                        static_cast<std::uint64_t>(layout.width);
    if (fileSize != kUnknownFileSize && (pixelOffset > fileSize || fileSize - pixelOffset < layout.pixelBytes))
        return Damaged("pixel data cut short (" + std::to_string(layout.pixelBytes) + " bytes needed from offset " +
                       std::to_string(pixelOffset) + ")");

    layout.palette.resize(colourCount);
    for (std::uint64_t i = 0; i < colourCount; ++i) {
        const std::size_t at = paletteStart + i * entrySize;
        layout.palette[i] = BgrColor{start[at], start[at + 1], start[at + 2]};
    }
    result.verdict = BmpVerdict::Accepted;
    result.bytesWanted = paletteEnd;
    return result;
}

}  // namespace

BmpHeadersResult ReadBmpHeaders(std::span<const std::uint8_t> start, std::uint64_t fileSize)
{
    if (start.empty() && fileSize == 0)
        return Verdict(BmpVerdict::NotEightBit, "empty file");
    if (start.size() < 2)
        return Damaged("not a BMP file (no \"BM\" signature)", 2);
    if (start[0] != 'B' || start[1] != 'M')
        return Damaged("not a BMP file (no \"BM\" signature)");
    if (start.size() < kFileHeaderSize + 4)
        return Damaged("file header cut short", kFileHeaderSize + 4);

    const std::uint32_t pixelOffset = le::U32(start, 10);
    Header header;
    header.headerSize = le::U32(start, kFileHeaderSize);
    if (header.headerSize != kCoreHeaderSize && header.headerSize < kInfoHeaderSize)
        return Damaged("information header size " + std::to_string(header.headerSize) + " is not a BMP header");
    if (kFileHeaderSize + std::uint64_t{header.headerSize} > start.size())
        return Damaged("information header cut short", kFileHeaderSize + std::uint64_t{header.headerSize});

    const std::size_t h = kFileHeaderSize;
    if (header.headerSize == kCoreHeaderSize) {
        header.width = le::U16(start, h + 4);
        header.height = le::U16(start, h + 6);
        header.planes = le::U16(start, h + 8);
        header.bitCount = le::U16(start, h + 10);
    } else {
        header.width = le::I32(start, h + 4);
        header.height = le::I32(start, h + 8);
        header.planes = le::U16(start, h + 12);
        header.bitCount = le::U16(start, h + 14);
        header.compression = le::U32(start, h + 16);
        header.coloursUsed = le::U32(start, h + 32);
    }

    if (header.planes != 1)
        return Damaged(std::to_string(header.planes) + " planes (must be 1)");
    if (header.width <= 0)
        return Damaged("width " + std::to_string(header.width) + " (must be positive)");
    // -2^31 has no positive counterpart in 32 bits.
    if (header.height == 0 || header.height == std::numeric_limits<std::int32_t>::min())
        return Damaged("height " + std::to_string(header.height));
    if (!IsBitCountInUse(header.bitCount, header.compression))
        return Damaged(std::to_string(header.bitCount) + " bits per pixel is not a BMP bit count");

    if (header.bitCount == 0)
        return Verdict(BmpVerdict::NotEightBit, "an embedded image with " + CompressionName(header.compression));
    if (header.bitCount != 8)
        return Verdict(BmpVerdict::NotEightBit, std::to_string(header.bitCount) + " bits per pixel");
    if (header.compression != kCompressionNone)
        return Verdict(BmpVerdict::NotEightBit, "8 bits per pixel with " + CompressionName(header.compression));
    return EightBitLayout(start, fileSize, header, pixelOffset);
}

BmpReadResult ReadBmp(std::span<const std::uint8_t> bytes)
{
    BmpHeadersResult headers = ReadBmpHeaders(bytes, bytes.size());
    BmpReadResult result;
    result.verdict = headers.verdict;
    result.reason = std::move(headers.reason);
    if (headers.verdict != BmpVerdict::Accepted)
        return result;

    const BmpLayout& layout = headers.layout;
    IndexedBitmap& bitmap = result.bitmap;
    bitmap.width = static_cast<int>(layout.width);
    bitmap.height = static_cast<int>(layout.height);
    bitmap.palette = std::move(headers.layout.palette);
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    bitmap.pixels.resize(width * height);
    for (std::size_t stored = 0; stored < height; ++stored) {
        const std::size_t row = layout.bottomUp ? height - 1 - stored : stored;
        const std::uint8_t* from = bytes.data() + layout.pixelOffset + stored * layout.stride;
        std::copy(from, from + width, bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(row * width));
    }
    return result;
}

}  // namespace orbelt
