// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchImages.h"

#include <algorithm>
#include <random>

namespace orbelt::bench {

T2DByteArray SyntheticImage(int height, int width, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    T2DByteArray grid = MakeGrid(height, width);
    for (int r = 0; r < height; ++r) {
        for (int q = 0; q < width; ++q) {
            double v = 40.0 + 160.0 * (r + q) / static_cast<double>(height + width);
            if (r > height / 4 && r < height / 2 && q > width / 5 && q < width / 2)
                v = 230.0;  // a bright rectangle
            const double dx = q - 0.7 * width, dy = r - 0.65 * height;
            if (dx * dx + dy * dy < 0.04 * width * height)
                v = 20.0;  // a dark disc
            if ((q / 16) % 8 == 0 && r > 0.8 * height)
                v = 255.0 - v;  // stripes with sharp edges
            v += noise(rng);
            if (unit(rng) < 0.01)
                v = unit(rng) < 0.5 ? 0.0 : 255.0;  // impulses
            grid[r][q] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return grid;
}

}  // namespace orbelt::bench
