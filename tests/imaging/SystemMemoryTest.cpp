// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "imaging/SystemMemory.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

// Control-group trees as the kernel shows them, each file by its path under
// the mount root, and what their limits leave the process.
TEST(ControlGroupMemoryLeft, TheLeastThatTheGroupsLimitsLeave)
{
    struct Case {
        std::string name;
        std::string selfCgroup;  // /proc/self/cgroup
        std::map<std::string, std::string> files;
        std::optional<std::uint64_t> left;
    };
    const std::string noLimitV1 = "9223372036854771712\n";
    const std::vector<Case> cases = {
        {"v2, a limit on the group above: the page cache does not count",
         "0::/job/step\n",
         {{"cgroup.controllers", "cpu memory\n"},
          {"job/memory.max", "1000000\n"},
          {"job/memory.current", "400000\n"},
          {"job/memory.stat", "anon 300000\nactive_file 60000\ninactive_file 40000\nshmem 0\n"},
          {"job/step/memory.max", "max\n"},
          {"job/step/memory.current", "300000\n"}},
         700000},
        {"v2, the tighter of two limits",
         "0::/job/step\n",
         {{"cgroup.controllers", "memory\n"},
          {"job/memory.max", "1000000\n"},
          {"job/memory.current", "100000\n"},
          {"job/step/memory.max", "500000\n"},
          {"job/step/memory.current", "100000\n"}},
         400000},
        {"v2, no limit anywhere",
         "0::/user.slice/session\n",
         {{"cgroup.controllers", "memory\n"},
          {"user.slice/memory.max", "max\n"},
          {"user.slice/memory.current", "5000\n"}},
         std::nullopt},
        {"v2, usage above the limit leaves nothing",
         "0::/full\n",
         {{"cgroup.controllers", "memory\n"}, {"full/memory.max", "1000\n"}, {"full/memory.current", "4096\n"}},
         0},
        {"v2 in a container: its own group at the mount's root",
         "0::/\n",
         {{"cgroup.controllers", "memory\n"}, {"memory.max", "2000000\n"}, {"memory.current", "500000\n"}},
         1500000},
        {"v2 under a hybrid mount",
         "0::/job\n",
         {{"unified/cgroup.controllers", "memory\n"},
          {"unified/job/memory.max", "3000\n"},
          {"unified/job/memory.current", "1000\n"}},
         2000},
        {"v1, the memory controller's limit",
         "5:cpu,cpuacct:/x\n4:memory:/x/y\n0::/x/y\n",
         {{"memory/x/memory.limit_in_bytes", "2000000\n"},
          {"memory/x/memory.usage_in_bytes", "500000\n"},
          {"memory/x/memory.stat", "cache 100000\ntotal_inactive_file 100000\ntotal_active_file 0\n"},
          {"memory/x/y/memory.limit_in_bytes", noLimitV1},
          {"memory/x/y/memory.usage_in_bytes", "300000\n"}},
         1600000},
        {"v1 without a limit",
         "4:memory:/process_api/abc\n0::/\n",
         {{"memory/memory.limit_in_bytes", noLimitV1},
          {"memory/memory.usage_in_bytes", "5000000\n"},
          {"memory/process_api/abc/memory.limit_in_bytes", noLimitV1},
          {"memory/process_api/abc/memory.usage_in_bytes", "100\n"}},
         std::nullopt},
        {"v1 and v2 both limited: the tighter",
         "4:memory:/a\n0::/a\n",
         {{"memory/a/memory.limit_in_bytes", "10000\n"},
          {"memory/a/memory.usage_in_bytes", "1000\n"},
          {"unified/cgroup.controllers", "memory\n"},
          {"unified/a/memory.max", "5000\n"},
          {"unified/a/memory.current", "1000\n"}},
         4000},
        {"no control groups", "", {}, std::nullopt},
        {"unreadable files", "0::/a\n", {{"cgroup.controllers", "memory\n"}, {"a/memory.max", "lots\n"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path root = test::MakeScratchFolder("orbelt-cgroup");
        ASSERT_FALSE(root.empty());
        for (const auto& [name, text] : c.files) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << text;
        }
        EXPECT_EQ(ControlGroupMemoryLeft(c.selfCgroup, root), c.left) << c.name;
        fs::remove_all(root);
    }
}

}  // namespace
}  // namespace orbelt
