// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/unRoutine.h"

namespace orbelt::test {

T2DByteArray Grid(std::string_view text)
{
    T2DByteArray grid(1);
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        if (word == "/")
            grid.emplace_back();
        else
            grid.back().push_back(static_cast<std::uint8_t>(std::stoi(word)));
    }
    return grid;
}

T2DByteArray Filled(int height, int width, std::uint8_t fill, std::initializer_list<Cell> cells)
{
    T2DByteArray grid = MakeGrid(height, width, fill);
    for (const Cell& cell : cells)
        grid[cell.row][cell.column] = cell.value;
    return grid;
}

T2DByteArray Rings(std::initializer_list<std::uint8_t> ringValues, std::initializer_list<Cell> cells)
{
    const std::vector<std::uint8_t> values(ringValues);
    const int centre = static_cast<int>(values.size()) - 1;
    const int side = 2 * centre + 1;
    T2DByteArray grid = MakeGrid(side, side);
    for (int r = 0; r < side; ++r)
        for (int q = 0; q < side; ++q)
            grid[r][q] = values[std::max(std::abs(r - centre), std::abs(q - centre))];
    for (const Cell& cell : cells)
        grid[cell.row][cell.column] = cell.value;
    return grid;
}

FilterSettings Settings(int maskType, int maskSize, int porog, int passes)
{
    FilterSettings s;
    s.MaskType = static_cast<std::int16_t>(maskType);
    s.MaskSize = static_cast<std::int16_t>(maskSize);
    s.Porog = static_cast<std::int16_t>(porog);
    s.PassNum = static_cast<std::int16_t>(passes);
    return s;
}

T2DByteArray PlainPass(const T2DByteArray& input, const FilterSettings& settings)
{
    T2DByteArray output = input;
    for (int r = 0; r < static_cast<int>(input.size()); ++r)
        for (int q = 0; q < static_cast<int>(input[r].size()); ++q)
            output[r][q] = AdaptiveMedianPixel(input, q, r, settings.MaskType, settings.MaskSize, settings.Porog);
    return output;
}

}  // namespace orbelt::test
