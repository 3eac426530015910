// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "BmpBuilder.h"
#include "imaging/BmpFileReader.h"
#include "imaging/BmpReader.h"

namespace orbelt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BmpSpec;
using test::BuildBmp;

Bytes Concat(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The bytes behind a descriptor: a pipe fed by a thread (a stream of
// unknown size) or an in-memory regular file.
class Input {
public:
    Input(const Bytes& bytes, bool stream) : bytes_(bytes)
    {
        if (stream) {
            int ends[2];
            EXPECT_EQ(pipe(ends), 0);
            fd_ = ends[0];
            writer_ = std::thread([this, fd = ends[1]] {
                std::size_t done = 0;
                while (done < bytes_.size()) {
                    const ssize_t count = write(fd, bytes_.data() + done, bytes_.size() - done);
                    if (count <= 0)
                        break;
                    done += static_cast<std::size_t>(count);
                }
                close(fd);
            });
        } else {
            fd_ = memfd_create("bmp", 0);
            EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            lseek(fd_, 0, SEEK_SET);
        }
    }
    ~Input()
    {
        close(fd_);
        if (writer_.joinable())
            writer_.join();
    }
    int fd() const { return fd_; }
    // What is still there to be read after the reader stopped.
    Bytes Rest() const
    {
        Bytes rest;
        std::uint8_t buffer[4096];
        for (ssize_t count; (count = read(fd_, buffer, sizeof buffer)) > 0;)
            rest.insert(rest.end(), buffer, buffer + count);
        return rest;
    }

private:
    Bytes bytes_;
    int fd_ = -1;
    std::thread writer_;
};

// What the reader makes of each input, from a stream and from a file, and
// that it never reads a byte beyond what the verdict needs.
TEST(BmpFileReader, ReadsOnlyWhatTheHeaderSaysTheFileHolds)
{
    BmpSpec core;
    core.headerSize = 12;
    BmpSpec rgb;
    rgb.bitCount = 24;
    BmpSpec v5;
    v5.headerSize = 124;
    // Refused on its header alone: a stream is not read on for its pixels.
    BmpSpec lowestHeight;
    lowestHeight.height = std::numeric_limits<std::int32_t>::min();
    lowestHeight.truncateTo = 2000;
    const Bytes sound = BuildBmp(BmpSpec{});
    // 2147483647 x 1 pixels claimed by a file of about a kilobyte.
    Bytes claimsMore(sound.begin(), sound.begin() + 14 + 40 + 1024 + 16);
    for (const auto& [at, value] : {std::pair{18, 0x7FFFFFFFu}, std::pair{22, 1u}})
        for (int i = 0; i < 4; ++i)
            claimsMore[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    const Bytes trailer = {'t', 'r', 'a', 'i', 'l'};
    // Rows of 5 pixels are padded to 8 bytes; the last row's padding is
    // read when it is there, so that other data after it start afresh.
    const std::size_t padding = 3;
    const Bytes unpadded(sound.begin(), sound.end() - padding);

    struct Case {
        std::string name;
        Bytes file;
        BmpVerdict verdict;
        std::size_t consumed;  // bytes taken from a stream
        std::size_t fromFile;  // bytes taken from a file, whose size is known at once
    };
    const std::vector<Case> cases = {
        {"sound, then other data", Concat(sound, trailer), BmpVerdict::Accepted, sound.size(), sound.size()},
        {"core header, then other data", Concat(BuildBmp(core), trailer), BmpVerdict::Accepted, BuildBmp(core).size(),
         BuildBmp(core).size()},
        {"last row's padding left out", unpadded, BmpVerdict::Accepted, unpadded.size(), unpadded.size()},
        {"124-byte header, then other data", Concat(BuildBmp(v5), trailer), BmpVerdict::Accepted, BuildBmp(v5).size(),
         BuildBmp(v5).size()},
        {"no signature", Bytes(100000, 0), BmpVerdict::Damaged, 2, 2},
        {"height -2^31", BuildBmp(lowestHeight), BmpVerdict::Damaged, 14 + 40, 14 + 40},
        {"24 bits, then other data", Concat(BuildBmp(rgb), trailer), BmpVerdict::NotEightBit, 14 + 40, 14 + 40},
        {"pixels cut short", Bytes(sound.begin(), sound.end() - padding - 1), BmpVerdict::Damaged,
         sound.size() - padding - 1, 14 + 40 + 1024},
        {"claims more than it holds", claimsMore, BmpVerdict::Damaged, 14 + 40 + 1024 + 16, 14 + 40 + 1024},
        {"empty", {}, BmpVerdict::NotEightBit, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool stream : {true, false}) {
            const std::string name = c.name + (stream ? " (stream)" : " (file)");
            const Input input(c.file, stream);
            BmpFileReader reader(input.fd());
            ASSERT_TRUE(reader.ReadHeaders()) << name << ": " << reader.ReadError();
            EXPECT_EQ(reader.SizeKnown(), !stream) << name;
            if (reader.Headers().verdict == BmpVerdict::Accepted) {
                EXPECT_EQ(reader.ReadPixels(), c.verdict == BmpVerdict::Accepted) << name;
            }
            EXPECT_EQ(reader.Headers().verdict, c.verdict) << name << ": " << reader.Headers().reason;
            const Bytes rest = input.Rest();
            EXPECT_EQ(c.file.size() - rest.size(), stream ? c.consumed : c.fromFile) << name;
        }
    }
}

// The plane shows the rows where they lie in the file, top row first,
// whichever order the file stores them in.
TEST(BmpFileReader, ThePlaneShowsTheTopRowFirst)
{
    for (const int height : {3, -3}) {
        BmpSpec spec;
        spec.width = 5;
        spec.height = height;
        spec.gapBeforePixels = 8;
        spec.dropFinalRowPadding = true;
        const Bytes file = BuildBmp(spec);
        const BmpReadResult expected = ReadBmp(file);
        ASSERT_EQ(expected.verdict, BmpVerdict::Accepted);
        const Input input(file, false);
        BmpFileReader reader(input.fd());
        ASSERT_TRUE(reader.ReadHeaders());
        ASSERT_TRUE(reader.ReadPixels());
        const PixelPlane plane = reader.Plane();
        ASSERT_EQ(plane.width, 5);
        ASSERT_EQ(plane.height, 3);
        EXPECT_EQ(reader.Headers().layout.palette, expected.bitmap.palette);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(Bytes(plane.Row(row), plane.Row(row) + 5),
                      Bytes(expected.bitmap.Row(row), expected.bitmap.Row(row) + 5))
                << height << " row " << row;
    }
}

}  // namespace
}  // namespace orbelt
