// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the BMP reader and checks what it promises: no
// crash, no read outside the input, no allocation beyond what the input can
// hold, and for every accepted file a decoded bitmap that survives the trip
// through the writers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ResultImage.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckAccepted(const orbelt::IndexedBitmap& bitmap, std::size_t inputSize)
{
    using namespace orbelt;
    Require(bitmap.width > 0 && bitmap.height > 0);
    const std::size_t cells = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    Require(bitmap.pixels.size() == cells);
    Require(cells <= inputSize);  // every pixel came from a byte of the input
    Require(!bitmap.palette.empty() && bitmap.palette.size() <= 256);

    const T2DByteArray grid = GridFromBitmap(bitmap);
    Require(grid.size() == static_cast<std::size_t>(bitmap.height));
    for (int row = 0; row < bitmap.height; ++row)
        Require(grid[row].size() == static_cast<std::size_t>(bitmap.width) && grid[row][0] == bitmap.Row(row)[0]);

    // What the tool writes with --indexed reads back as the same bitmap.
    const BmpReadResult again = ReadBmp(EncodeBmp8(IndexedResult(grid, bitmap.palette)));
    Require(again.verdict == BmpVerdict::Accepted);
    Require(again.bitmap.width == bitmap.width && again.bitmap.height == bitmap.height);
    Require(again.bitmap.pixels == bitmap.pixels);
    // The palette comes back as it was, extended with black up to the largest index.
    Require(again.bitmap.palette.size() >= bitmap.palette.size());
    Require(std::equal(bitmap.palette.begin(), bitmap.palette.end(), again.bitmap.palette.begin()));
    for (std::size_t i = bitmap.palette.size(); i < again.bitmap.palette.size(); ++i)
        Require(again.bitmap.palette[i] == BgrColor{});

    // What the desktop program saves has the fixed size and is not 8-bit.
    const std::vector<std::uint8_t> saved = EncodeBmp32(ResultImage(grid, bitmap.palette));
    Require(saved.size() == 54 + 4 * cells);
    Require(ReadBmp(saved).verdict == BmpVerdict::NotEightBit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orbelt::BmpReadResult result = orbelt::ReadBmp(std::span<const std::uint8_t>(data, size));
    if (result.verdict == orbelt::BmpVerdict::Accepted) {
        CheckAccepted(result.bitmap, size);
    } else {
        Require(!result.reason.empty());
        Require(result.bitmap.pixels.empty() && result.bitmap.palette.empty());
    }
    return 0;
}
