// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orbelt {

// How much more memory the process can get: the least of the memory the
// system has available, what its address-space limit leaves (when one is
// set) and what its control group's memory limit leaves (when one is set:
// in a container, or a job of a cluster's batch system). Nothing when none
// can be told. A picture that needs more is refused before it takes any:
// beyond what is available, an out-of-memory killer ends the program, or
// swapping stalls the machine.
std::optional<std::uint64_t> MemoryAvailable();

// What the memory limits of the control groups of /proc/self/cgroup's
// `selfCgroup` leave, with their file systems mounted under `root` (cgroup
// v2 at root itself or at root/unified, v1's memory controller at
// root/memory): over the group and those above it, the least of its limit
// less its usage, where the usage leaves out the file pages that can be
// reclaimed. Nothing when no group sets a limit.
std::optional<std::uint64_t> ControlGroupMemoryLeft(const std::string& selfCgroup, const std::filesystem::path& root);

// What the workers of a filtering run of `height` rows take besides the
// pictures: each busy worker's stack (reserved whole, which an
// address-space limit counts) and scratch (the kernel works in strips of
// columns, so this does not grow with the width), and what the run
// allocates on the side (small buffers, the library's own).
std::uint64_t WorkersMemory(int workers, std::uint64_t height);

}  // namespace orbelt
