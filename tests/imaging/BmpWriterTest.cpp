// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ImageMagick.h"
#include "ScratchFolder.h"

#include "imaging/BmpFileWriter.h"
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
    const std::vector<std::uint8_t> expectedHeader = {'B', 'M', 86, 0, 0, 0, 0,  0, 0, 0, 54, 0, 0, 0,  // file header
                                                      40,  0,   0,  0, 4, 0, 0,  0, 2, 0, 0,  0, 1, 0,
                                                      32,  0,   0,  0, 0, 0, 32, 0, 0, 0, 0,  0, 0, 0,
                                                      0,   0,   0,  0, 0, 0, 0,  0, 0, 0, 0,  0};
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
    const std::vector<std::uint8_t> expected = {0,  0,  255, 0, 255, 0, 0, 0,  // top row
                                                10, 20, 30,  0, 0,   0, 0, 0};
    EXPECT_EQ(image.bgrx, expected);
}

TEST(EncodeBmp8, WritesTheSourcePaletteAndPaddedRowsThatReadBackUnchanged)
{
    const Palette palette = {{0, 0, 255}, {255, 0, 0}, {1, 2, 3}};
    const T2DByteArray grid = {{0, 1, 2, 2, 1}, {2, 2, 1, 0, 0}, {1, 0, 0, 0, 2}};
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
    EXPECT_EQ(bottomRow, (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));

    const BmpReadResult read = ReadBmp(file);
    ASSERT_EQ(read.verdict, BmpVerdict::Accepted) << read.reason;
    EXPECT_EQ(read.bitmap.palette, palette);
    EXPECT_EQ(read.bitmap.pixels, bitmap.pixels);
    EXPECT_EQ(read.bitmap.width, 5);
    EXPECT_EQ(read.bitmap.height, 3);
}

// Each row is padded to a multiple of four bytes, and not padded at all
// when its width is one already.
TEST(EncodeBmp8, PadsRowsOfEveryWidthToFourBytesAndReadsThemBack)
{
    const Palette palette = {{0, 0, 255}, {255, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    for (const auto& [width, stride] :
         {std::pair{1, 4}, std::pair{2, 4}, std::pair{3, 4}, std::pair{4, 4}, std::pair{5, 8}, std::pair{8, 8}}) {
        T2DByteArray grid = MakeGrid(2, width);
        for (int column = 0; column < width; ++column) {
            grid[0][column] = static_cast<std::uint8_t>(column % 4);
            grid[1][column] = static_cast<std::uint8_t>((column + 1) % 4);
        }
        const IndexedBitmap bitmap = IndexedResult(grid, palette);
        const std::vector<std::uint8_t> file = EncodeBmp8(bitmap);
        EXPECT_EQ(file.size(), 54 + 4 * palette.size() + 2 * static_cast<std::size_t>(stride)) << width;
        EXPECT_EQ(BmpStreamEncoder::FileSize(BmpStreamEncoder::Kind::Indexed, width, 2, palette.size()), file.size())
            << width;
        const BmpReadResult read = ReadBmp(file);
        ASSERT_EQ(read.verdict, BmpVerdict::Accepted) << width << ": " << read.reason;
        EXPECT_EQ(read.bitmap.pixels, bitmap.pixels) << width;
    }
}

TEST(EncodeBmp8, ExtendsThePaletteWithBlackToCoverEveryIndexUsed)
{
    const Palette palette = {{0, 0, 255}, {255, 0, 0}};
    const std::vector<std::pair<T2DByteArray, std::size_t>> cases = {
        {{{0, 1, 4}}, 5}, {{{0, 255}}, 256}, {{{0, 0}}, 2},  // never shorter than the source's palette
    };
    for (const auto& [grid, entries] : cases) {
        const BmpReadResult read = ReadBmp(EncodeBmp8(IndexedResult(grid, palette)));
        ASSERT_EQ(read.verdict, BmpVerdict::Accepted) << read.reason;
        ASSERT_EQ(read.bitmap.palette.size(), entries);
        EXPECT_EQ(read.bitmap.palette[0], palette[0]);
        EXPECT_EQ(read.bitmap.palette[1], palette[1]);
        for (std::size_t i = palette.size(); i < entries; ++i)
            EXPECT_EQ(read.bitmap.palette[i], BgrColor{}) << i;
    }
    // No palette at all: black entries, never a colour count of 0 (which means 256).
    const std::vector<std::uint8_t> file = EncodeBmp8(IndexedResult({{0, 3}}, {}));
    EXPECT_EQ(U32At(file, 46), 4u);
}

// A BMP file records its size in 32 bits: a larger result is refused, not
// written with a wrapped size. The sizes are checked before any pixel is read.
TEST(BmpWriters, RefuseResultsTooLargeForABmpFile)
{
    RgbImage wide;
    wide.width = 32768;
    wide.height = 32768;  // 54 + 4 GiB
    EXPECT_TRUE(EncodeBmp32(wide).empty());

    IndexedBitmap tall;
    tall.width = 65536;
    tall.height = 65536;
    EXPECT_TRUE(EncodeBmp8(tall).empty());
}

// Both files, decoded by another program, show the result's palette colours.
// The pieces the tool writes, whatever their size and wherever they start
// (inside a pixel, inside a row's padding), add up to the same file as the
// whole-picture writers give, for pictures held bottom-up or with padded rows.
TEST(BmpStreamEncoder, AnyPiecesMakeTheSameFileAsTheWholePictureWriters)
{
    Palette palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};  // index 3 and up lie beyond it
    for (const int width : {1, 3, 4, 5}) {
        for (const int height : {1, 2, 3}) {
            T2DByteArray grid = MakeGrid(height, width);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    grid[row][column] = static_cast<std::uint8_t>((row * 7 + column * 3) % 5);
            // Stored bottom-up with two bytes of padding per row, as a file's rows are.
            const std::ptrdiff_t stride = width + 2;
            std::vector<std::uint8_t> stored(static_cast<std::size_t>(stride * height), 0xEE);
            for (int row = 0; row < height; ++row)
                std::copy(grid[row].begin(), grid[row].end(), stored.begin() + (height - 1 - row) * stride);
            const ConstPixelPlane plane{stored.data() + (height - 1) * stride, -stride, width, height};

            for (const auto kind : {BmpStreamEncoder::Kind::TrueColour, BmpStreamEncoder::Kind::Indexed}) {
                const bool indexed = kind == BmpStreamEncoder::Kind::Indexed;
                const std::vector<std::uint8_t> whole = indexed ? EncodeBmp8(IndexedResult(grid, palette))
                                                                : EncodeBmp32(ResultImage(grid, palette));
                const BmpStreamEncoder encoder(kind, plane, palette);
                ASSERT_TRUE(encoder.Fits());
                ASSERT_EQ(encoder.FileSize(), whole.size());
                if (!indexed) {
                    EXPECT_EQ(BmpStreamEncoder::FileSize(kind, width, height, palette.size()), whole.size());
                }
                for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, whole.size()}) {
                    std::vector<std::uint8_t> pieced(whole.size(), 0xAA);
                    for (std::size_t at = 0; at < pieced.size(); at += piece)
                        encoder.Encode(
                            at, std::span<std::uint8_t>(pieced.data() + at, std::min(piece, pieced.size() - at)));
                    EXPECT_TRUE(pieced == whole)
                        << width << " x " << height << (indexed ? " 8-bit" : " 32-bit") << " in pieces of " << piece;
                }
            }
        }
    }
}

std::vector<std::uint8_t> FileContents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saved a piece at a time, a picture whose file spans several pieces comes
// out as the whole-picture writer makes it, over an existing file too.
TEST(SaveBmp32, WritesTheFileOfTheWholePictureWriterInPieces)
{
    const std::filesystem::path folder = test::MakeScratchFolder("orbelt-save32");
    ASSERT_FALSE(folder.empty());
    const Palette palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};  // index 3 and up lie beyond it
    IndexedBitmap picture;
    picture.width = 1101;  // 4.4 MB of file: more than one piece
    picture.height = 1000;
    picture.palette = palette;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 1101) % 5);
    const std::vector<std::uint8_t> expected = EncodeBmp32(ResultImage(picture));
    const std::filesystem::path path = folder / "result.bmp";
    for (int time = 0; time < 2; ++time) {
        const SaveOutcome saved = SaveBmp32(path, picture);
        ASSERT_TRUE(saved.saved) << saved.error;
        EXPECT_TRUE(FileContents(path) == expected);
    }
    std::filesystem::remove_all(folder);
}

TEST(SaveBmp32, ReportsWhatItCannotSaveAndLeavesNothing)
{
    const std::filesystem::path folder = test::MakeScratchFolder("orbelt-save32");
    ASSERT_FALSE(folder.empty());
    IndexedBitmap picture;
    picture.width = 3;
    picture.height = 2;
    picture.palette = Grey();
    picture.pixels.assign(6, 9);

    const SaveOutcome missing = SaveBmp32(folder / "no-such-folder" / "result.bmp", picture);
    EXPECT_FALSE(missing.saved);
    EXPECT_EQ(missing.errorNumber, ENOENT);
    EXPECT_EQ(missing.error.rfind("Cannot create file", 0), 0u) << missing.error;

    // Refused on its size alone, before a pixel is read.
    IndexedBitmap huge;
    huge.width = 32768;
    huge.height = 32768;  // 54 + 4 GiB
    const SaveOutcome tooLarge = SaveBmp32(folder / "huge.bmp", huge);
    EXPECT_FALSE(tooLarge.saved);
    EXPECT_EQ(tooLarge.errorNumber, EFBIG);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

// Sizes only: a picture's file size is known before its pixels exist.
TEST(BmpStreamEncoder, TellsTheFileSizeFromTheDimensionsAlone)
{
    using Kind = BmpStreamEncoder::Kind;
    EXPECT_EQ(BmpStreamEncoder::FileSize(Kind::TrueColour, 4, 2, 256), 86u);
    EXPECT_EQ(BmpStreamEncoder::FileSize(Kind::Indexed, 5, 3, 16), 54u + 64 + 8 * 3);
    EXPECT_GT(BmpStreamEncoder::FileSize(Kind::TrueColour, 32768, 32768, 256), kLargestBmpFile);
    EXPECT_LE(BmpStreamEncoder::FileSize(Kind::TrueColour, 32767, 32767, 256), kLargestBmpFile);
    EXPECT_GT(BmpStreamEncoder::FileSize(Kind::TrueColour, 2147483647, 1, 256), kLargestBmpFile);
    EXPECT_LE(BmpStreamEncoder::FileSize(Kind::Indexed, 2147483640, 1, 256), kLargestBmpFile);
}

TEST(BmpWriters, WriteFilesImageMagickDecodesToTheSameColours)
{
    if (!test::HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const Palette palette = {{0, 0, 255}, {255, 0, 0}, {10, 20, 30}, {200, 100, 50}};
    const T2DByteArray grid = {{0, 1, 2, 3, 1}, {3, 2, 1, 0, 0}, {1, 9, 3, 3, 2}};  // 5 wide: rows need padding
    const RgbImage image = ResultImage(grid, palette);
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < image.bgrx.size(); i += 4)
        expected.insert(expected.end(), {image.bgrx[i + 2], image.bgrx[i + 1], image.bgrx[i]});

    std::string folder = (std::filesystem::temp_directory_path() / "orbelt-writers-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"result32.bmp", EncodeBmp32(image)},
        {"result8.bmp", EncodeBmp8(IndexedResult(grid, palette))},
    };
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        ASSERT_TRUE(SaveFileAtomically(path, bytes).saved);
        const auto theirs = test::ImageMagickRgb(path);
        ASSERT_TRUE(theirs) << name;
        EXPECT_EQ(*theirs, expected) << name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orbelt
