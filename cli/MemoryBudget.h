// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "imaging/SystemMemory.h"

namespace orbelt {

// What one filtering run will take beyond what the process holds already:
// the file's bytes still to be read, the filtered picture, the output
// buffer, and the workers' share (WorkersMemory).
std::uint64_t FilterRunNeed(std::uint64_t unreadInput, std::uint64_t width, std::uint64_t height,
                            std::uint64_t outputBuffer, int workers);

// Under an address-space limit (ulimit -v), makes every thread allocate from
// the one malloc arena: a thread's own arena reserves 64 MiB of address space
// when it is made, more than a run counts per worker, so that a run the
// limit allows could otherwise fail part-way. Call before any thread starts.
void ShareOneArenaUnderAnAddressLimit();

// "9.2 GiB", "310.0 MiB", "12 KiB", "100 bytes".
std::string ByteCount(std::uint64_t bytes);

// "needs 9.2 GiB of memory, 3.1 GiB available"
std::string MemoryShortage(std::uint64_t needed, std::uint64_t available);

}  // namespace orbelt
