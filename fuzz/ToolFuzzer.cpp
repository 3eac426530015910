// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes through the whole of one orbelt-filter run: the
// input read from a file and from a pipe (header first, then only what it
// describes), recognised and decoded, filtered, and written by the tool's
// own output path, in the format and with the settings the last byte
// picks. Checks what the tool promises: the same result as decoding the
// bytes in memory and filtering grids with the engine, from a file and from
// a stream alike; a refusal with the right status and one line; never a
// crash, a read outside the input or a leak.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/FilterTool.h"
#include "engine/FilterImage.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ImageFile.h"
#include "imaging/ResultImage.h"

namespace {

using namespace orbelt;
using Bytes = std::vector<std::uint8_t>;

// Pictures larger than this are refused by the checks only: filtering them
// would slow the search down without reaching new code.
constexpr std::uint64_t kMaxPixels = 1 << 14;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

Bytes Content(int fd)
{
    Bytes bytes;
    lseek(fd, 0, SEEK_SET);
    std::uint8_t buffer[1 << 14];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + count);
    return bytes;
}

struct ToolRun {
    int status = -1;
    Bytes output;
    std::vector<std::string> lines;
};

ToolRun RunTool(const CommandLineOptions& options, std::span<const std::uint8_t> data, bool stream)
{
    int in = -1;
    int ends[2] = {-1, -1};
    if (stream) {
        // A pipe holds far more than the fuzzer's inputs, so it is filled at once.
        Require(pipe(ends) == 0);
        Require(write(ends[1], data.data(), data.size()) == static_cast<ssize_t>(data.size()));
        close(ends[1]);
        in = ends[0];
    } else {
        in = memfd_create("input", 0);
        Require(write(in, data.data(), data.size()) == static_cast<ssize_t>(data.size()));
        lseek(in, 0, SEEK_SET);
    }
    const int out = memfd_create("output", 0);
    ToolRun run;
    const LineSink say = [&](const std::string& line) { run.lines.push_back(line); };
    run.status = FilterOneFile(options, DescriptorPath(in), DescriptorPath(out), nullptr, nullptr, say);
    run.output = Content(out);
    close(in);
    close(out);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint8_t pick = data[size - 1];

    CommandLineOptions options;
    options.quiet = (pick & 0x80) == 0;
    options.indexed = (pick & 1) != 0;
    constexpr ImageFormat kFormats[] = {ImageFormat::Bmp, ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Pgm};
    options.format = kFormats[(pick >> 1) & 3];
    options.settings.MaskType = (pick & 8) ? kMaskCross : kMaskSquare;
    options.settings.MaskSize = static_cast<std::int16_t>(3 + 2 * ((pick >> 4) & 3));
    options.settings.Porog = static_cast<std::int16_t>(pick % 101);
    options.settings.PassNum = static_cast<std::int16_t>(1 + ((pick >> 6) & 1));
    options.threads = 1 + ((pick >> 5) & 1);

    const DecodedImage decoded = DecodeImage(bytes);
    if (decoded.verdict == ImageVerdict::Accepted && std::uint64_t{decoded.bitmap.pixels.size()} > kMaxPixels)
        return 0;

    const ToolRun fromFile = RunTool(options, bytes, false);
    const ToolRun fromStream = RunTool(options, bytes, true);
    // A file and a stream with the same bytes end the same way.
    Require(fromFile.status == fromStream.status);
    Require(fromFile.output == fromStream.output);

    for (const ToolRun* run : {&fromFile, &fromStream}) {
        // Failures are one line each; warnings only without -q.
        for (const std::string& line : run->lines) {
            Require(line.rfind("orbelt-filter: ", 0) == 0);
            for (const char c : line)
                Require(static_cast<unsigned char>(c) >= 0x20);
        }
        if (run->status != kExitWritten)
            Require(!run->lines.empty());
    }

    switch (decoded.verdict) {
    case ImageVerdict::Damaged: Require(fromFile.status == kExitUnreadable); return 0;
    case ImageVerdict::NotEightBit: Require(fromFile.status == kExitNotEightBit); return 0;
    case ImageVerdict::Accepted: break;
    }

    // PGM holds greys only: the source is judged before the work.
    if (*options.format == ImageFormat::Pgm && !HoldsExactGreys(decoded)) {
        Require(fromFile.status == kExitUnwritable);
        return 0;
    }

    // The same run in memory, on grids.
    const IndexedBitmap& source = decoded.bitmap;
    T2DByteArray work = GridFromBitmap(source);
    T2DByteArray result = work;
    FilterImage(work, result, source.height, source.width, options.settings, nullptr, 1);
    IndexedBitmap filtered = IndexedResult(result, source.palette);
    const EncodedImage expected = EncodeImage(*options.format, decoded, filtered, options.indexed);
    if (!expected.Ok()) {
        Require(fromFile.status == kExitUnwritable);
        return 0;
    }
    Require(fromFile.status == kExitWritten);
    Require(fromFile.output == expected.bytes);
    return 0;
}
