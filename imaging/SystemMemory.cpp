// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SystemMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <system_error>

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

// The first number of a file, or nothing (no file, "max", not a number).
std::optional<std::uint64_t> FileNumber(const std::filesystem::path& file)
{
    std::ifstream in(file);
    unsigned long long value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

// The sum of the values of `names` in a memory.stat file ("name value" lines).
std::uint64_t StatSum(const std::filesystem::path& file, std::initializer_list<const char*> names)
{
    std::ifstream in(file);
    std::uint64_t sum = 0;
    std::string name;
    unsigned long long value = 0;
    while (in >> name >> value)
        for (const char* wanted : names)
            if (name == wanted)
                sum += value;
    return sum;
}

// v1 writes "no limit" as the largest page-aligned 63-bit number.
constexpr std::uint64_t kNoLimitAbove = std::uint64_t{1} << 62;

struct ControlFiles {
    const char* limit;
    const char* usage;
    std::initializer_list<const char*> reclaimable;
};
constexpr ControlFiles kVersion2{"memory.max", "memory.current", {"active_file", "inactive_file"}};
constexpr ControlFiles kVersion1{
    "memory.limit_in_bytes", "memory.usage_in_bytes", {"total_active_file", "total_inactive_file"}};

// Each group from `group` (a path within the hierarchy mounted at `mount`)
// up to the hierarchy's root: the least that their limits leave. A group
// not seen at its path (the process sees its own group at the mount's root,
// as in a container) is looked for in the groups above it.
void LeastLeft(const std::filesystem::path& mount, const std::string& group, const ControlFiles& files,
               std::optional<std::uint64_t>& least)
{
    std::filesystem::path dir = mount;
    for (const auto& part : std::filesystem::path(group).relative_path())
        if (!part.empty() && part != "." && part != "..")
            dir /= part;
    while (true) {
        const std::optional<std::uint64_t> limit = FileNumber(dir / files.limit);
        const std::optional<std::uint64_t> usage = FileNumber(dir / files.usage);
        if (limit && *limit < kNoLimitAbove && usage) {
            const std::uint64_t used = *usage - std::min(*usage, StatSum(dir / "memory.stat", files.reclaimable));
            const std::uint64_t left = *limit > used ? *limit - used : 0;
            least = least ? std::min(*least, left) : left;
        }
        if (dir == mount || !dir.has_parent_path() || dir.parent_path() == dir)
            break;
        dir = dir.parent_path();
    }
}

}  // namespace

std::optional<std::uint64_t> ControlGroupMemoryLeft(const std::string& selfCgroup, const std::filesystem::path& root)
{
    std::optional<std::uint64_t> least;
    std::istringstream lines(selfCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy:controllers:path"; the path may itself hold colons.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            for (const std::filesystem::path& mount : {root, root / "unified"}) {
                std::error_code error;
                if (std::filesystem::exists(mount / "cgroup.controllers", error)) {
                    LeastLeft(mount, group, kVersion2, least);
                    break;
                }
            }
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory")
                LeastLeft(root / "memory", group, kVersion1, least);
    }
    return least;
}

std::optional<std::uint64_t> MemoryAvailable()
{
    std::optional<std::uint64_t> available = ProcKilobytes("/proc/meminfo", "MemAvailable");
    const auto atMost = [&available](std::uint64_t left) { available = available ? std::min(*available, left) : left; };
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = ProcKilobytes("/proc/self/status", "VmSize").value_or(0);
        atMost(limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    std::ifstream self("/proc/self/cgroup");
    std::stringstream groups;
    groups << self.rdbuf();
    if (const std::optional<std::uint64_t> left = ControlGroupMemoryLeft(groups.str(), "/sys/fs/cgroup"))
        atMost(*left);
    return available;
}

std::uint64_t WorkersMemory(int workers, std::uint64_t height)
{
    const std::uint64_t busy = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(workers, 1)),
                                                       (height + kBandRows - 1) / kBandRows);
    return busy * kPerWorker + kOnTheSide;
}

}  // namespace orbelt
