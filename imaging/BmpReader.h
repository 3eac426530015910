// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "imaging/Bitmap.h"

namespace orbelt {

enum class BmpVerdict {
    Accepted,     // an uncompressed 8-bit palette BMP, decoded into `bitmap`
    NotEightBit,  // a sound BMP of another kind (or an empty file); never decoded
    Damaged,      // not a BMP, or one whose headers or data cannot be trusted
};

struct BmpReadResult {
    BmpVerdict verdict = BmpVerdict::Damaged;
    std::string reason;    // why it is not Accepted, in plain words ("24 bits per pixel")
    IndexedBitmap bitmap;  // filled only when Accepted
};

// Reads a Windows BMP from memory. Every size in the file is checked against
// the bytes actually present before anything is allocated or read.
BmpReadResult ReadBmp(std::span<const std::uint8_t> bytes);

// Where an uncompressed 8-bit file keeps its pixels. All sizes are 64-bit:
// a header may claim 2^31 - 1 columns.
struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // the number of rows, always positive
    bool bottomUp = true;     // rows stored bottom row first
    std::uint64_t pixelOffset = 0;
    std::uint64_t stride = 0;      // bytes from one stored row to the next, a multiple of 4
    std::uint64_t pixelBytes = 0;  // from pixelOffset to the last row's last pixel (its padding may be missing)
    Palette palette;

    // How many bytes from the file's start hold everything the image needs.
    std::uint64_t End() const { return pixelOffset + pixelBytes; }
    // Where the pixel data end with the last row's padding, which a file
    // may leave out.
    std::uint64_t PaddedEnd() const { return pixelOffset + stride * static_cast<std::uint64_t>(height); }
};

inline constexpr std::uint64_t kUnknownFileSize = std::numeric_limits<std::uint64_t>::max();

struct BmpHeadersResult {
    BmpVerdict verdict = BmpVerdict::Damaged;
    std::string reason;  // why it is not Accepted
    BmpLayout layout;    // filled only when Accepted
    // How many bytes from the file's start the verdict needs (the pixels
    // apart): more than `start` held when the verdict came from a header or
    // colour table cut short, so that a reader can fetch that much and ask
    // again.
    std::uint64_t bytesWanted = 0;
};

// The verdict on a BMP from its first bytes alone (the headers and colour
// table; the pixels need not be there). `fileSize` is the length of the
// whole file when it is known: pixel data it cannot hold make the file
// Damaged. With kUnknownFileSize the caller checks that the pixel data are
// all there as it reads them.
BmpHeadersResult ReadBmpHeaders(std::span<const std::uint8_t> start, std::uint64_t fileSize);

}  // namespace orbelt
