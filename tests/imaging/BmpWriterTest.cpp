#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/ResultImage.h"

namespace orbelt {
namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

Palette Grey()
{
    Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
    return palette;
}

TEST(EncodeBmp32, WritesTheFourByTwoResultAsAnEightySixByteFileBottomRowFirst)
{
    const T2DByteArray grid = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const std::vector<std::uint8_t> file = EncodeBmp32(ResultImage(grid, Grey()));

    ASSERT_EQ(file.size(), 86u);
    const std::vector<std::uint8_t> header(file.begin(), file.begin() + 54);
    const std::vector<std::uint8_t> expectedHeader = {
        'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
        32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(header, expectedHeader);
    const std::vector<std::uint8_t> pixels(file.begin() + 54, file.end());
    const std::vector<std::uint8_t> expectedPixels = {5, 5, 5, 0, 6, 6, 6, 0, 7, 7, 7, 0, 8, 8, 8, 0,
                                                      1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0};
    EXPECT_EQ(pixels, expectedPixels);
}

TEST(EncodeBmp32, IsReadBackAsAPictureThatIsNotEightBit)
{
    const std::vector<std::uint8_t> file = EncodeBmp32(ResultImage({{1, 2, 3}}, Grey()));
    EXPECT_EQ(ReadBmp(file).verdict, BmpVerdict::NotEightBit);
}

TEST(ResultImage, TakesEachPixelsColourFromThePaletteAndBlackBeyondIt)
{
    const Palette palette = {{0, 0, 255}, {255, 0, 0}, {10, 20, 30}};  // red, blue, a dark brown
    const T2DByteArray grid = {{0, 1}, {2, 200}};
    const RgbImage image = ResultImage(grid, palette);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    const std::vector<std::uint8_t> expected = {0, 0, 255, 0, 255, 0, 0, 0,  // top row
                                                10, 20, 30, 0, 0, 0, 0, 0};
    EXPECT_EQ(image.bgrx, expected);
}

TEST(EncodeBmp8, WritesTheSourcePaletteAndPaddedRowsThatReadBackUnchanged)
{
    const Palette palette = {{0, 0, 255}, {255, 0, 0}, {1, 2, 3}};
    const T2DByteArray grid = {{0, 1, 2, 9, 1}, {2, 2, 1, 0, 0}, {1, 0, 0, 0, 7}};
    const IndexedBitmap bitmap = IndexedResult(grid, palette);
    const std::vector<std::uint8_t> file = EncodeBmp8(bitmap);

    const std::size_t pixelOffset = 54 + 4 * palette.size();
    ASSERT_EQ(file.size(), pixelOffset + 3 * 8);  // rows of 5 padded to 8
    EXPECT_EQ(U32At(file, 2), file.size());
    EXPECT_EQ(U32At(file, 10), pixelOffset);
    EXPECT_EQ(U32At(file, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32At(file, 22)), 3);  // bottom-up
    EXPECT_EQ(U16At(file, 28), 8);
    EXPECT_EQ(U32At(file, 30), 0u);
    EXPECT_EQ(U32At(file, 46), palette.size());
    const std::vector<std::uint8_t> bottomRow(file.begin() + pixelOffset, file.begin() + pixelOffset + 8);
    EXPECT_EQ(bottomRow, (std::vector<std::uint8_t>{1, 0, 0, 0, 7, 0, 0, 0}));

    const BmpReadResult read = ReadBmp(file);
    ASSERT_EQ(read.verdict, BmpVerdict::Accepted) << read.reason;
    EXPECT_EQ(read.bitmap.palette, palette);
    EXPECT_EQ(read.bitmap.pixels, bitmap.pixels);
    EXPECT_EQ(read.bitmap.width, 5);
    EXPECT_EQ(read.bitmap.height, 3);
}

}  // namespace
}  // namespace orbelt
