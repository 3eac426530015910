// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/FileBytes.h"

namespace orbelt {
namespace {

// A stream's buffer grows by at least this much, and at most doubles.
constexpr std::uint64_t kStreamStep = std::uint64_t{1} << 20;

}  // namespace

bool BmpFileReader::Fill(std::uint64_t upTo)
{
    while (have_ < upTo && !ended_) {
        if (bytes_.size() <= have_) {
            // A regular file holds what its size says, so that much is taken
            // at once; a stream's buffer grows with what arrives.
            std::uint64_t size = upTo;
            if (fileSize_ == kUnknownFileSize)
                size = std::min(upTo, have_ + std::max<std::uint64_t>(kStreamStep, have_));
            else
                size = std::min(upTo, std::max<std::uint64_t>(fileSize_, have_ + 1));
            bytes_.Resize(static_cast<std::size_t>(size));
        }
        const std::ptrdiff_t count = ReadFully(fd_,
                                               std::span<std::uint8_t>(bytes_.data() + have_, bytes_.size() - have_));
        if (count < 0) {
            readErrorNumber_ = errno;
            readError_ = std::strerror(readErrorNumber_);
            return false;
        }
        have_ += static_cast<std::uint64_t>(count);
        if (have_ < bytes_.size())
            ended_ = true;
    }
    return true;
}

bool BmpFileReader::ReadHeaders()
{
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        readErrorNumber_ = errno;
        readError_ = std::strerror(readErrorNumber_);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        readErrorNumber_ = EISDIR;
        readError_ = std::strerror(EISDIR);
        return false;
    }
    if (S_ISREG(info.st_mode))
        fileSize_ = static_cast<std::uint64_t>(info.st_size);

    std::uint64_t wanted = 2;
    for (;;) {
        if (!Fill(wanted))
            return false;
        const std::uint64_t size = ended_ ? have_ : fileSize_;
        headers_ = ReadBmpHeaders(std::span<const std::uint8_t>(bytes_.data(), have_), size);
        if (headers_.verdict == BmpVerdict::Accepted || headers_.bytesWanted <= have_ || ended_)
            return true;
        wanted = headers_.bytesWanted;
    }
}

bool BmpFileReader::ReadPixels()
{
    const std::uint64_t end = std::max(headers_.layout.End(), have_);
    // The last row's padding is taken too, so that what follows in a stream
    // starts where the file ends; its absence is no fault. A regular file is
    // read no further than its size.
    std::uint64_t padded = std::max(end, headers_.layout.PaddedEnd());
    if (fileSize_ != kUnknownFileSize)
        padded = std::max(end, std::min(padded, fileSize_));
    if (!Fill(padded))
        return false;
    if (have_ < end) {
        // Judged again against what the input held: pixel data cut short.
        headers_ = ReadBmpHeaders(std::span<const std::uint8_t>(bytes_.data(), have_), have_);
        return false;
    }
    return true;
}

bool BmpFileReader::StartsLikeBmp() const
{
    // An empty input counts: it is refused as a BMP would be.
    return (have_ == 0 && ended_) || (have_ >= 2 && bytes_.data()[0] == 'B' && bytes_.data()[1] == 'M');
}

PixelPlane BmpFileReader::Plane() const
{
    const BmpLayout& layout = headers_.layout;
    PixelPlane plane;
    plane.width = static_cast<int>(layout.width);
    plane.height = static_cast<int>(layout.height);
    const auto stride = static_cast<std::ptrdiff_t>(layout.stride);
    plane.data = bytes_.data() + layout.pixelOffset;
    plane.stride = stride;
    if (layout.bottomUp) {
        plane.data += stride * (plane.height - 1);
        plane.stride = -stride;
    }
    return plane;
}

BmpFileRead ReadBmpFile(const std::filesystem::path& path, const std::function<bool(const BmpLayout&)>& mayReadPixels)
{
    BmpFileRead read;
    // Closed however the reading ends, std::bad_alloc too.
    struct OpenFile {
        const int fd;
        ~OpenFile()
        {
            if (fd >= 0)
                close(fd);
        }
    } const file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        read.errorNumber = errno;
        return read;
    }
    BmpFileReader reader(file.fd);
    if (!reader.ReadHeaders()) {
        read.errorNumber = reader.ReadErrorNumber();
        return read;
    }
    if (reader.Headers().verdict == BmpVerdict::Accepted && mayReadPixels && !mayReadPixels(reader.Headers().layout)) {
        read.result.verdict = BmpVerdict::Accepted;  // as far as its headers tell
        read.refused = true;
        return read;
    }
    if (reader.Headers().verdict == BmpVerdict::Accepted && !reader.ReadPixels() && !reader.ReadError().empty()) {
        read.errorNumber = reader.ReadErrorNumber();
        return read;
    }
    // After ReadPixels the verdict is the final one: Damaged when the pixel data were cut short.
    read.empty = reader.Bytes().empty();
    read.result.verdict = reader.Headers().verdict;
    read.result.reason = reader.Headers().reason;
    if (read.result.verdict == BmpVerdict::Accepted) {
        const PixelPlane plane = reader.Plane();
        IndexedBitmap& bitmap = read.result.bitmap;
        bitmap.width = plane.width;
        bitmap.height = plane.height;
        bitmap.palette = reader.Headers().layout.palette;
        bitmap.pixels.resize(static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height));
        for (int row = 0; row < plane.height; ++row)
            std::memcpy(bitmap.Row(row), plane.Row(row), static_cast<std::size_t>(plane.width));
    }
    return read;
}

}  // namespace orbelt
