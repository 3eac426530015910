// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SystemMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace orbelt {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kPerWorker = 16 * kMiB;
constexpr std::uint64_t kOnTheSide = 16 * kMiB;
// The engine gives each worker bands of at least this many rows.
constexpr std::uint64_t kBandRows = 16;

// A "Name:   123 kB" line of a /proc file, in bytes.
std::optional<std::uint64_t> ProcKilobytes(const char* file, const char* name)
{
    std::FILE* in = std::fopen(file, "r");
    if (!in)
        return std::nullopt;
    std::optional<std::uint64_t> value;
    char line[256];
    const std::size_t length = std::strlen(name);
    while (!value && std::fgets(line, sizeof line, in)) {
        unsigned long long kilobytes = 0;
        if (std::strncmp(line, name, length) == 0 && line[length] == ':' &&
            std::sscanf(line + length + 1, "%llu", &kilobytes) == 1)
            value = std::uint64_t{kilobytes} * 1024;
    }
    std::fclose(in);
    return value;
}

}  // namespace

std::optional<std::uint64_t> MemoryAvailable()
{
    std::optional<std::uint64_t> available = ProcKilobytes("/proc/meminfo", "MemAvailable");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = ProcKilobytes("/proc/self/status", "VmSize").value_or(0);
        const std::uint64_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        available = available ? std::min(*available, left) : left;
    }
    return available;
}

std::uint64_t WorkersMemory(int workers, std::uint64_t height)
{
    const std::uint64_t busy = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(workers, 1)),
                                                       (height + kBandRows - 1) / kBandRows);
    return busy * kPerWorker + kOnTheSide;
}

}  // namespace orbelt
