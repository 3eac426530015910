#include "imaging/BmpWriter.h"

#include <algorithm>
#include <cstddef>

#include "imaging/DecodedImage.h"
#include "imaging/LittleEndian.h"

namespace orbelt {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutHeaders(std::vector<std::uint8_t>& out, std::uint32_t pixelOffset, std::uint32_t imageSize, int width,
                int height, std::uint16_t bitCount, std::uint32_t colours)
{
    out.push_back('B');
    out.push_back('M');
    le::PutU32(out, pixelOffset + imageSize);
    le::PutU16(out, 0);
    le::PutU16(out, 0);
    le::PutU32(out, pixelOffset);
    le::PutU32(out, kInfoHeaderSize);
    le::PutU32(out, static_cast<std::uint32_t>(width));
    le::PutU32(out, static_cast<std::uint32_t>(height));  // positive: bottom row first
    le::PutU16(out, 1);
    le::PutU16(out, bitCount);
    le::PutU32(out, 0);  // no compression
    le::PutU32(out, imageSize);
    le::PutU32(out, 0);
    le::PutU32(out, 0);
    le::PutU32(out, colours);
    le::PutU32(out, 0);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp32(const RgbImage& image)
{
    const int width = std::max(image.width, 0);
    const int height = std::max(image.height, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t imageSize = rowBytes * static_cast<std::size_t>(height);
    if (kFileHeaderSize + kInfoHeaderSize + std::uint64_t{imageSize} > kLargestBmpFile)
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(kFileHeaderSize + kInfoHeaderSize + imageSize);
    PutHeaders(out, kFileHeaderSize + kInfoHeaderSize, static_cast<std::uint32_t>(imageSize), width, height, 32, 0);
    for (int row = height - 1; row >= 0; --row) {
        const auto first = image.bgrx.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(row));
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return out;
}

std::vector<std::uint8_t> EncodeBmp8(const IndexedBitmap& bitmap)
{
    // Pixels whose index lies beyond the palette are black in the 32-bit
    // result; black entries up to the largest index used keep the file sound
    // (other readers refuse indices past the table) and its colours the same.
    // This also keeps the colour count above 0, which would mean 256.
    const Palette palette = PaletteCoveringIndices(bitmap);

    const int width = std::max(bitmap.width, 0);
    const int height = std::max(bitmap.height, 0);
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t imageSize = stride * static_cast<std::size_t>(height);
    const auto pixelOffset = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * palette.size());
    if (pixelOffset + std::uint64_t{imageSize} > kLargestBmpFile)
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(pixelOffset + imageSize);
    PutHeaders(out, pixelOffset, static_cast<std::uint32_t>(imageSize), width, height, 8,
               static_cast<std::uint32_t>(palette.size()));
    for (const BgrColor& colour : palette) {
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* first = bitmap.Row(row);
        out.insert(out.end(), first, first + width);
        out.insert(out.end(), stride - static_cast<std::size_t>(width), std::uint8_t{0});
    }
    return out;
}

}  // namespace orbelt
