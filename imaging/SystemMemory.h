// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

namespace orbelt {

// How much more memory the process can get: what its address-space limit
// leaves (when one is set), at most the memory the system has available.
// Nothing when neither can be told. A picture that needs more is refused
// before it takes any: beyond what is available, the system's
// out-of-memory killer ends the program, or swapping stalls the machine.
std::optional<std::uint64_t> MemoryAvailable();

// What the workers of a filtering run of `height` rows take besides the
// pictures: each busy worker's stack (reserved whole, which an
// address-space limit counts) and scratch (the kernel works in strips of
// columns, so this does not grow with the width), and what the run
// allocates on the side (small buffers, the library's own).
std::uint64_t WorkersMemory(int workers, std::uint64_t height);

}  // namespace orbelt
