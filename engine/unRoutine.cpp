// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/unRoutine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/FilterSettings.h"

namespace orbelt {

double RelativeDifference(std::uint8_t centre, std::uint8_t neighbour)
{
    const int c = centre == 0 ? 1 : centre;  // a zero centre counts as 1, so nothing divides by 0
    // The whole-number product first, then one division: 100 * 29 / 100 is
    // exactly 29, while (29 / 100) * 100 in doubles is just below it.
    const int hundredTimesDistance = 100 * std::abs(c - static_cast<int>(neighbour));
    return static_cast<double>(hundredTimesDistance) / c;
}

std::uint8_t MedianOfNonZero(std::uint8_t* values, int length)
{
    int count = 0;
    for (int i = 0; i < length; ++i)
        if (values[i] != 0)
            values[count++] = values[i];
    if (count == 0)
        return 0;
    std::sort(values, values + count);
    return values[count / 2];
}

double Max(double a, double b)
{
    return a > b ? a : b;
}

namespace {

// Calls visit(r, q) for every cell of the window of half-size h around
// (row, column) that lies inside the grid, in gathering order: the square
// row by row from the top left with the centre in its place; the cross arm by
// arm for k = 1..h (left, right, up, down) and the centre last. Cells outside
// the grid are skipped: they are neither measured nor gathered.
template <class Visit>
void ForEachWindowCell(const T2DByteArray& grid, int column, int row, int maskType, int h, Visit&& visit)
{
    const long long rows = static_cast<long long>(grid.size());
    auto inside = [&](long long r, long long q) {
        return r >= 0 && r < rows && q >= 0 && q < static_cast<long long>(grid[r].size());
    };
    if (maskType == kMaskCross) {
        // Past this distance all four arms are outside the grid.
        const long long reach = std::max<long long>(rows, static_cast<long long>(grid[row].size()));
        const long long lastK = std::min<long long>(h, reach);
        for (long long k = 1; k <= lastK; ++k) {
            if (inside(row, column - k))
                visit(row, column - k);
            if (inside(row, column + k))
                visit(row, column + k);
            if (inside(row - k, column))
                visit(row - k, column);
            if (inside(row + k, column))
                visit(row + k, column);
        }
        visit(row, column);
        return;
    }
    if (maskType != kMaskSquare)
        return;  // no other shape has cells
    const long long firstRow = std::max<long long>(0, static_cast<long long>(row) - h);
    const long long lastRow = std::min<long long>(rows - 1, static_cast<long long>(row) + h);
    for (long long r = firstRow; r <= lastRow; ++r) {
        const long long lastColumn = std::min<long long>(static_cast<long long>(grid[r].size()) - 1,
                                                         static_cast<long long>(column) + h);
        for (long long q = std::max<long long>(0, static_cast<long long>(column) - h); q <= lastColumn; ++q)
            visit(r, q);
    }
}

}  // namespace

std::uint8_t AdaptiveMedianPixel(const T2DByteArray& grid, int column, int row, int MaskType, int MaskSize, int Porog)
{
    const std::uint8_t centre = grid[row][column];
    const int initialSize = MaskSize;
    int n = initialSize;
    double s = 0;  // the largest difference measured so far; never reset

    while (Porog > s && n < kLargestMask) {
        const int h = (n - 1) / 2;
        // The whole window is measured each time; since every window holds
        // the previous one, this gives the same s as measuring only the ring.
        ForEachWindowCell(grid, column, row, MaskType, h, [&](long long r, long long q) {
            // The centre is never measured against itself: for a centre of 0
            // that difference would be 100 %.
            if (r != row || q != column)
                s = Max(s, RelativeDifference(centre, grid[r][q]));
        });
        if (Porog > s)
            n += kMaskStep;
        else if (n > initialSize)
            n -= kMaskStep;  // back to the last size that passed; s is unchanged, so the loop ends
    }

    // Cells outside the grid would leave 0 slots in the buffer, which the
    // median ignores; here they are simply not stored.
    std::vector<std::uint8_t> gathered;
    ForEachWindowCell(grid, column, row, MaskType, (n - 1) / 2,
                      [&](long long r, long long q) { gathered.push_back(grid[r][q]); });
    return MedianOfNonZero(gathered.data(), static_cast<int>(gathered.size()));
}

}  // namespace orbelt
