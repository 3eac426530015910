// SPDX-License-Identifier: GPL-3.0-or-later
#include "BmpBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace orbelt::test {
namespace {

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> PatternPixels(int width, int height)
{
    std::vector<std::uint8_t> pixels;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels.push_back(static_cast<std::uint8_t>(16 * r + c + 1));
    return pixels;
}

std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec)
{
    const bool core = spec.headerSize == 12;
    const int width = spec.width > 0 ? spec.width : 0;
    const std::int64_t rows = std::llabs(spec.height);
    const std::size_t entrySize = core ? 3 : 4;
    std::size_t entries = spec.paletteEntries.value_or(0);
    if (!spec.paletteEntries && spec.bitCount <= 8)
        entries = core || spec.coloursUsed == 0 ? (std::size_t{1} << spec.bitCount) : spec.coloursUsed;

    const std::size_t paletteStart = 14 + spec.headerSize;
    const std::size_t pixelStart = paletteStart + entries * entrySize + spec.gapBeforePixels;

    // Building stops at the cut, so a file claiming a huge size stays small.
    const std::size_t limit = spec.truncateTo.value_or(SIZE_MAX);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put(out, 0, 4);  // file size, patched below
    Put(out, 0, 4);
    Put(out, spec.pixelOffset.value_or(static_cast<std::uint32_t>(pixelStart)), 4);
    Put(out, spec.headerSize, 4);
    if (core) {
        Put(out, static_cast<std::uint16_t>(spec.width), 2);
        Put(out, static_cast<std::uint16_t>(spec.height), 2);
        Put(out, spec.planes, 2);
        Put(out, spec.bitCount, 2);
    } else {
        Put(out, static_cast<std::uint32_t>(spec.width), 4);
        Put(out, static_cast<std::uint32_t>(spec.height), 4);
        Put(out, spec.planes, 2);
        Put(out, spec.bitCount, 2);
        Put(out, spec.compression, 4);
        Put(out, 0, 4);  // image size
        Put(out, 2835, 4);
        Put(out, 2835, 4);
        Put(out, spec.coloursUsed, 4);
        Put(out, 0, 4);
    }
    out.resize(std::min(paletteStart, limit), 0);  // the rest of a larger header

    for (std::size_t i = 0; i < entries && out.size() < limit; ++i) {
        const BgrColor colour = i < spec.palette.size()
                                    ? spec.palette[i]
                                    : BgrColor{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                               static_cast<std::uint8_t>(i)};
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        if (!core)
            out.push_back(0);
    }
    out.resize(std::min(pixelStart, limit), 0);

    const std::size_t rowBytes = (static_cast<std::size_t>(width) * spec.bitCount + 7) / 8;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    for (std::int64_t stored = 0; stored < rows && out.size() < limit; ++stored) {
        const std::int64_t row = spec.height > 0 ? rows - 1 - stored : stored;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const std::size_t at = static_cast<std::size_t>(row) * rowBytes + i;
            std::uint8_t value = 0;
            if (spec.bitCount == 8)
                value = spec.pixels.empty()       ? static_cast<std::uint8_t>(16 * row + static_cast<int>(i) + 1)
                        : at < spec.pixels.size() ? spec.pixels[at]
                                                  : 0;
            out.push_back(value);
        }
        const bool last = stored == rows - 1;
        if (!(last && spec.dropFinalRowPadding))
            out.insert(out.end(), stride - rowBytes, 0);
    }

    const auto size = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    if (spec.truncateTo && *spec.truncateTo < out.size())
        out.resize(*spec.truncateTo);
    return out;
}

}  // namespace orbelt::test
