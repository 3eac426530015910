// SPDX-License-Identifier: GPL-3.0-or-later
// Times one engine call the way orbelt-filter makes it: the BMP file's
// pixels filtered where they lie into a result plane, in a fresh process
// (so the worker threads start and the memory is first touched, as in the
// tool). Used by bench/cli_overhead.sh to tell the tool's own cost from the
// filter's.
//
//   engine_call_bench FILE THREADS
// Output: one line "engine_call_ms=X".
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "engine/FilterImage.h"
#include "imaging/BmpFileReader.h"
#include "imaging/ByteBlock.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_call_bench FILE THREADS\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    orbelt::BmpFileReader reader(fd);
    if (fd < 0 || !reader.ReadHeaders() || reader.Headers().verdict != orbelt::BmpVerdict::Accepted ||
        !reader.ReadPixels()) {
        std::fprintf(stderr, "engine_call_bench: %s is not an 8-bit BMP\n", argv[1]);
        return 1;
    }
    const orbelt::PixelPlane work = reader.Plane();
    orbelt::ByteBlock resultBytes(static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height));
    const orbelt::PixelPlane result{resultBytes.data(), work.width, work.width, work.height};
    const auto start = std::chrono::steady_clock::now();
    orbelt::FilterPlanes(work, result, orbelt::FilterSettings{}, nullptr, std::atoi(argv[2]));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("engine_call_ms=%.3f\n", took.count());
    return 0;
}
