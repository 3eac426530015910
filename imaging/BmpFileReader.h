// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "engine/PixelPlane.h"
#include "imaging/BmpReader.h"
#include "imaging/ByteBlock.h"

namespace orbelt {

// Reads a BMP file from an open descriptor in two steps, so that a caller
// can judge the image from its header before its pixels take any memory:
// first the headers and colour table, as far as they reach and no further
// (a file that does not start with "BM" is refused after two bytes), then
// the pixel data the header describes, with the last row's padding when
// the input has it, and not a byte beyond them (so a stream can go on with
// other data). For a regular file the pixel data are checked against the
// file's size before anything is read; for a stream they are checked as
// they arrive, the buffer growing only with what came.
class BmpFileReader {
public:
    explicit BmpFileReader(int fd) : fd_(fd) {}  // the descriptor stays the caller's

    // False when the descriptor cannot be read (ReadError()); otherwise the
    // verdict is in Headers(). For a regular file, Damaged covers pixel data
    // that the file is too short to hold.
    bool ReadHeaders();
    const BmpHeadersResult& Headers() const { return headers_; }
    // The input is a regular file, whose size the verdict took into account.
    bool SizeKnown() const { return fileSize_ != kUnknownFileSize; }

    // After an Accepted verdict: reads the pixel data. False when they
    // cannot be read (ReadError()) or are not all there (then Headers()
    // turns Damaged, with the reason). Throws std::bad_alloc when the
    // memory cannot be had.
    bool ReadPixels();

    // The rows where they lie in the file's bytes, top row first (a
    // negative stride for a bottom-up file). Valid after ReadPixels, until
    // TakeBytes or the reader's end; the bytes may be filtered in place.
    PixelPlane Plane() const;

    // The memory holding the file's bytes, for a caller that keeps Plane()
    // longer than the reader.
    ByteBlock TakeBytes() { return std::move(bytes_); }

    const std::string& ReadError() const { return readError_; }
    int ReadErrorNumber() const { return readErrorNumber_; }  // the errno behind ReadError()

    // For inputs that turn out to be of another format: the bytes read so
    // far, and reading on, to `total` bytes from the start or to the end.
    // False when the descriptor cannot be read.
    bool StartsLikeBmp() const;
    std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), static_cast<std::size_t>(have_)}; }
    bool ReadUpTo(std::uint64_t total) { return Fill(total); }
    bool ReadToEnd() { return Fill(kUnknownFileSize); }

private:
    bool Fill(std::uint64_t upTo);

    int fd_;
    ByteBlock bytes_;
    std::uint64_t have_ = 0;  // bytes read so far, from the file's start
    bool ended_ = false;      // the input ended
    std::uint64_t fileSize_ = kUnknownFileSize;
    BmpHeadersResult headers_;
    std::string readError_;
    int readErrorNumber_ = 0;
};

// A whole BMP file read through a BmpFileReader into a bitmap of its own:
// a file that is not a BMP, or an endless one, is refused after its first
// bytes, and no more is read than the pixel data. `mayReadPixels`, when
// given, sees the layout of an accepted file before its pixels take any
// memory, and may refuse them (to keep within the memory there is).
struct BmpFileRead {
    int errorNumber = 0;   // the file cannot be opened or read: the errno
    BmpReadResult result;  // otherwise: the verdict, the reason, the bitmap when Accepted
    bool empty = false;    // the file holds no byte at all
    bool refused = false;  // mayReadPixels refused the pixels: Accepted, without a bitmap
};
BmpFileRead ReadBmpFile(const std::filesystem::path& path,
                        const std::function<bool(const BmpLayout&)>& mayReadPixels = {});

}  // namespace orbelt
