// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "engine/T2DByteArray.h"

namespace orbelt::bench {

// A photograph-like test image: a smooth diagonal gradient with mild noise,
// a few hard-edged shapes, and a sprinkling of impulses. Same seed, same image.
T2DByteArray SyntheticImage(int height, int width, std::uint32_t seed = 2005);

}  // namespace orbelt::bench
