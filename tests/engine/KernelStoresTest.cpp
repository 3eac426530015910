// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's stores of finished rows past the caches: every byte of the
// row where a plain copy puts it, whatever the row's alignment and length,
// and nothing written beside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernel/Vectors.h"

namespace orbelt {
namespace {

using kernel::portable::StreamBytes;
using kernel::portable::StreamFence;

TEST(KernelStores, StreamedRowsLandWhereCopiesDoAndNowhereElse)
{
    constexpr int kGuard = 64;
    std::vector<std::uint8_t> row(300);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (int offset = 0; offset < 32; ++offset)
        for (int count : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 100, 255, 256, 300}) {
            alignas(64) std::uint8_t streamed[kGuard + 32 + 300 + kGuard];
            alignas(64) std::uint8_t copied[sizeof streamed];
            std::memset(streamed, 0xEE, sizeof streamed);
            std::memset(copied, 0xEE, sizeof copied);
            StreamBytes(streamed + kGuard + offset, row.data(), count);
            StreamFence();
            std::memcpy(copied + kGuard + offset, row.data(), static_cast<std::size_t>(count));
            ASSERT_EQ(std::memcmp(streamed, copied, sizeof streamed), 0)
                << "offset " << offset << ", " << count << " bytes";
        }
}

}  // namespace
}  // namespace orbelt
