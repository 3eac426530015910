// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/DecodedImage.h"
#include "imaging/LittleEndian.h"

namespace orbelt {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutHeaders(std::vector<std::uint8_t>& out, std::uint32_t pixelOffset, std::uint32_t imageSize, int width,
                int height, std::uint16_t bitCount, std::uint32_t colours)
{
    out.push_back('B');
    out.push_back('M');
    le::PutU32(out, pixelOffset + imageSize);
    le::PutU16(out, 0);
    le::PutU16(out, 0);
    le::PutU32(out, pixelOffset);
    le::PutU32(out, kInfoHeaderSize);
    le::PutU32(out, static_cast<std::uint32_t>(width));
    le::PutU32(out, static_cast<std::uint32_t>(height));  // positive: bottom row first
    le::PutU16(out, 1);
    le::PutU16(out, bitCount);
    le::PutU32(out, 0);  // no compression
    le::PutU32(out, imageSize);
    le::PutU32(out, 0);
    le::PutU32(out, 0);
    le::PutU32(out, colours);
    le::PutU32(out, 0);
}

void PutPalette(std::vector<std::uint8_t>& out, const Palette& palette)
{
    for (const BgrColor& colour : palette) {
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }
}

std::uint64_t PaddedRow(std::uint64_t width)
{
    return (width + 3) / 4 * 4;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp32(const RgbImage& image)
{
    const int width = std::max(image.width, 0);
    const int height = std::max(image.height, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t imageSize = rowBytes * static_cast<std::size_t>(height);
    if (kFileHeaderSize + kInfoHeaderSize + std::uint64_t{imageSize} > kLargestBmpFile)
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(kFileHeaderSize + kInfoHeaderSize + imageSize);
    PutHeaders(out, kFileHeaderSize + kInfoHeaderSize, static_cast<std::uint32_t>(imageSize), width, height, 32, 0);
    for (int row = height - 1; row >= 0; --row) {
        const auto first = image.bgrx.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(row));
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return out;
}

std::vector<std::uint8_t> EncodeBmp8(const IndexedBitmap& bitmap)
{
    // Pixels whose index lies beyond the palette are black in the 32-bit
    // result; black entries up to the largest index used keep the file sound
    // (other readers refuse indices past the table) and its colours the same.
    // This also keeps the colour count above 0, which would mean 256.
    const Palette palette = PaletteCoveringIndices(bitmap);

    const int width = std::max(bitmap.width, 0);
    const int height = std::max(bitmap.height, 0);
    const std::size_t stride = PaddedRow(static_cast<std::size_t>(width));
    const std::size_t imageSize = stride * static_cast<std::size_t>(height);
    const auto pixelOffset = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * palette.size());
    if (pixelOffset + std::uint64_t{imageSize} > kLargestBmpFile)
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(pixelOffset + imageSize);
    PutHeaders(out, pixelOffset, static_cast<std::uint32_t>(imageSize), width, height, 8,
               static_cast<std::uint32_t>(palette.size()));
    PutPalette(out, palette);
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* first = bitmap.Row(row);
        out.insert(out.end(), first, first + width);
        out.insert(out.end(), stride - static_cast<std::size_t>(width), std::uint8_t{0});
    }
    return out;
}

std::uint64_t BmpStreamEncoder::FileSize(Kind kind, std::uint64_t width, std::uint64_t height,
                                         std::size_t paletteEntries)
{
    const std::uint64_t headers = kFileHeaderSize + kInfoHeaderSize;
    if (kind == Kind::TrueColour)
        return headers + 4 * width * height;
    return headers + 4 * std::uint64_t{std::clamp<std::size_t>(paletteEntries, 1, 256)} + PaddedRow(width) * height;
}

BmpStreamEncoder::BmpStreamEncoder(Kind kind, ConstPixelPlane picture, const Palette& palette)
    : kind_(kind), picture_(picture)
{
    const auto width = static_cast<std::uint64_t>(std::max(picture.width, 0));
    const auto height = static_cast<std::uint64_t>(std::max(picture.height, 0));
    picture_.height = static_cast<int>(height);
    if (kind == Kind::TrueColour) {
        rowBytes_ = 4 * width;
        for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
            colours_[i][0] = palette[i].blue;
            colours_[i][1] = palette[i].green;
            colours_[i][2] = palette[i].red;
        }
        if (FileSize() <= kLargestBmpFile)
            PutHeaders(header_, kFileHeaderSize + kInfoHeaderSize, static_cast<std::uint32_t>(rowBytes_ * height),
                       picture.width, picture.height, 32, 0);
        else
            header_.resize(kFileHeaderSize + kInfoHeaderSize);  // only its size counts
        return;
    }

    std::uint8_t largest = 0;
    for (int row = 0; row < picture_.height; ++row) {
        const std::uint8_t* cells = picture_.Row(row);
        for (int column = 0; column < picture_.width; ++column)
            largest = std::max(largest, cells[column]);
    }
    const Palette entries = PaletteCoveringIndex(palette, largest);
    rowBytes_ = PaddedRow(width);
    const std::uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * entries.size();
    header_.reserve(pixelOffset);
    if (pixelOffset + rowBytes_ * height <= kLargestBmpFile) {
        PutHeaders(header_, static_cast<std::uint32_t>(pixelOffset), static_cast<std::uint32_t>(rowBytes_ * height),
                   picture.width, picture.height, 8, static_cast<std::uint32_t>(entries.size()));
        PutPalette(header_, entries);
    } else {
        header_.resize(pixelOffset);
    }
}

void BmpStreamEncoder::EncodeRowPart(const std::uint8_t* row, std::uint64_t from, std::size_t count,
                                     std::uint8_t* out) const
{
    if (kind_ == Kind::Indexed) {
        const auto width = static_cast<std::uint64_t>(picture_.width);
        const std::size_t cells = from < width ? static_cast<std::size_t>(std::min<std::uint64_t>(count, width - from))
                                               : 0;
        std::memcpy(out, row + from, cells);
        std::memset(out + cells, 0, count - cells);  // the row's padding
        return;
    }
    // Four bytes a pixel; a range may begin or end inside one.
    std::uint64_t column = from / 4;
    std::size_t done = 0;
    if (from % 4 != 0) {
        const std::size_t skip = static_cast<std::size_t>(from % 4);
        const std::size_t part = std::min<std::size_t>(4 - skip, count);
        std::memcpy(out, colours_[row[column]] + skip, part);
        done += part;
        ++column;
    }
    const std::size_t whole = (count - done) / 4;
    std::uint8_t* to = out + done;
    const std::uint8_t* cells = row + column;
    for (std::size_t i = 0; i < whole; ++i)
        std::memcpy(to + 4 * i, colours_[cells[i]], 4);
    done += 4 * whole;
    if (done < count)
        std::memcpy(out + done, colours_[cells[whole]], count - done);
}

void BmpStreamEncoder::Encode(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (offset < header_.size()) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), header_.size() - offset));
        std::memcpy(out.data(), header_.data() + offset, part);
        out = out.subspan(part);
        offset += part;
    }
    if (out.empty() || rowBytes_ == 0)
        return;
    const std::uint64_t inPixels = offset - header_.size();
    auto stored = static_cast<std::int64_t>(inPixels / rowBytes_);
    std::uint64_t within = inPixels % rowBytes_;
    while (!out.empty() && stored < picture_.height) {
        // Rows are stored bottom row first.
        const std::uint8_t* row = picture_.Row(picture_.height - 1 - static_cast<int>(stored));
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), rowBytes_ - within));
        EncodeRowPart(row, within, part, out.data());
        out = out.subspan(part);
        within = 0;
        ++stored;
    }
}

}  // namespace orbelt
