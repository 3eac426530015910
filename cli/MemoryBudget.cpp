// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MemoryBudget.h"

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

namespace orbelt {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

}  // namespace

std::uint64_t FilterRunNeed(std::uint64_t unreadInput, std::uint64_t width, std::uint64_t height,
                            std::uint64_t outputBuffer, int workers)
{
    return unreadInput + width * height + outputBuffer + WorkersMemory(workers, height);
}

void ShareOneArenaUnderAnAddressLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
}

std::string ByteCount(std::uint64_t bytes)
{
    char text[64];
    if (bytes >= 1024 * kMiB)
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / static_cast<double>(1024 * kMiB));
    else if (bytes >= kMiB)
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / static_cast<double>(kMiB));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes / 1024));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string MemoryShortage(std::uint64_t needed, std::uint64_t available)
{
    return "needs " + ByteCount(needed) + " of memory, " + ByteCount(available) + " available";
}

}  // namespace orbelt
