// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/PixelPlane.h"
#include "imaging/Bitmap.h"
#include "imaging/OutputFile.h"

namespace orbelt {

// A BMP file records its own size in 32 bits, so no BMP file is larger.
inline constexpr std::uint64_t kLargestBmpFile = 0xFFFFFFFFu;

// A 32-bit BMP: 54-byte header, no colour table, rows bottom row first,
// pixels blue, green, red, 0. Empty when the file would be larger than
// kLargestBmpFile.
std::vector<std::uint8_t> EncodeBmp32(const RgbImage& image);

// An 8-bit BMP: 40-byte information header, the bitmap's palette with its
// own number of entries (extended with black entries when a pixel's index
// lies beyond it), rows bottom row first, padded to 4 bytes. Empty when the
// file would be larger than kLargestBmpFile.
std::vector<std::uint8_t> EncodeBmp8(const IndexedBitmap& bitmap);

// The same two files made from a filtered picture and its palette, a piece
// at a time: any range of the file's bytes on request, from several threads
// at once, so that the file never needs to be in memory whole.
class BmpStreamEncoder {
public:
    enum class Kind { TrueColour, Indexed };

    // The file's size for a picture of this size, or for an 8-bit file one
    // with a palette of `paletteEntries` (the source's, before entries are
    // added for indices beyond it).
    static std::uint64_t FileSize(Kind kind, std::uint64_t width, std::uint64_t height, std::size_t paletteEntries);

    // `picture` must outlive the encoder. For an 8-bit file it is scanned
    // once for its largest index.
    BmpStreamEncoder(Kind kind, ConstPixelPlane picture, const Palette& palette);

    std::uint64_t FileSize() const { return header_.size() + rowBytes_ * static_cast<std::uint64_t>(picture_.height); }
    bool Fits() const { return FileSize() <= kLargestBmpFile; }
    // Bytes in the headers and colour table, and in each stored row.
    std::uint64_t HeaderSize() const { return header_.size(); }
    std::uint64_t RowBytes() const { return rowBytes_; }
    int Height() const { return picture_.height; }

    // Writes bytes [offset, offset + out.size()) of the file into `out`.
    // Needs Fits().
    void Encode(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    void EncodeRowPart(const std::uint8_t* row, std::uint64_t from, std::size_t count, std::uint8_t* out) const;

    Kind kind_;
    ConstPixelPlane picture_;
    std::uint64_t rowBytes_ = 0;
    std::vector<std::uint8_t> header_;
    std::uint8_t colours_[256][4] = {};  // index -> blue, green, red, 0
};

}  // namespace orbelt
