// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImageMagick.h"
#include "TestData.h"
#include "imaging/BmpReader.h"
#include "imaging/FileBytes.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

// The colours a decoded picture shows, top row first, three bytes (red,
// green, blue) per pixel: what any other decoder of the file must show too.
std::vector<std::uint8_t> Rgb(const IndexedBitmap& bitmap)
{
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t index : bitmap.pixels) {
        const BgrColor colour = index < bitmap.palette.size() ? bitmap.palette[index] : BgrColor{};
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    return rgb;
}

class BmpSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite_ = test::BmpSuiteDir();
        ASSERT_TRUE(fs::is_directory(suite_ / "g")) << suite_ << " has no bmpsuite files";
    }

    BmpReadResult Read(const std::string& relative) const
    {
        const FileBytes file = ReadFileBytes(suite_ / relative);
        EXPECT_TRUE(file.ok) << relative << ": " << file.error;
        return ReadBmp(file.bytes);
    }

    // Every file of the three folders, as "g/pal8.bmp".
    std::vector<std::string> AllFiles() const
    {
        std::vector<std::string> files;
        for (const char* folder : {"g", "q", "b"})
            for (const auto& entry : fs::directory_iterator(suite_ / folder))
                if (entry.is_regular_file())
                    files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path suite_;
};

bool IsUncompressedEightBitName(const std::string& file)
{
    const std::string name = fs::path(file).filename().string();
    return name.starts_with("pal8") && name.find("rle") == std::string::npos;
}

TEST_F(BmpSuite, ClassifiesEveryFile)
{
    // Files that are 8-bit and uncompressed by name but refused for their headers.
    const std::set<std::string> damagedEightBit = {
        "b/badpalettesize.bmp",   // colour count far above 256
        "q/pal8os2v2-16.bmp",     // 16-byte information header
        "q/pal8oversizepal.bmp",  // 300 colours
    };
    const std::vector<std::string> files = AllFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const BmpReadResult result = Read(file);
        if (result.verdict != BmpVerdict::Accepted) {
            EXPECT_FALSE(result.reason.empty()) << file;
        }
        const bool eightBit = IsUncompressedEightBitName(file) && !damagedEightBit.contains(file);
        if (eightBit) {
            EXPECT_EQ(result.verdict, BmpVerdict::Accepted) << file << ": " << result.reason;
        } else {
            EXPECT_NE(result.verdict, BmpVerdict::Accepted) << file;
        }
        if (file.starts_with("g/") && !eightBit) {
            EXPECT_EQ(result.verdict, BmpVerdict::NotEightBit) << file << ": " << result.reason;
        }
    }
    for (const std::string& file : damagedEightBit)
        EXPECT_EQ(Read(file).verdict, BmpVerdict::Damaged) << file;
    EXPECT_EQ(Read("b/badbitcount.bmp").verdict, BmpVerdict::Damaged);
    EXPECT_EQ(Read("b/badplanes.bmp").verdict, BmpVerdict::Damaged);
    EXPECT_EQ(Read("b/badwidth.bmp").verdict, BmpVerdict::Damaged);
}

// The same picture stored with other headers, row orders, offsets and
// palette layouts must show the same colours.
TEST_F(BmpSuite, EveryLayoutOfTheSamePictureShowsTheSameColours)
{
    const BmpReadResult reference = Read("g/pal8.bmp");
    ASSERT_EQ(reference.verdict, BmpVerdict::Accepted) << reference.reason;
    const std::vector<std::uint8_t> expected = Rgb(reference.bitmap);
    for (const char* file : {"g/pal8-0.bmp", "g/pal8topdown.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "g/pal8os2.bmp",
                             "q/pal8offs.bmp", "q/pal8os2sp.bmp", "q/pal8os2-hs.bmp", "q/pal8os2-sz.bmp",
                             "q/pal8os2v2.bmp", "q/pal8os2v2-sz.bmp", "q/pal8os2v2-40sz.bmp"}) {
        const BmpReadResult result = Read(file);
        ASSERT_EQ(result.verdict, BmpVerdict::Accepted) << file << ": " << result.reason;
        EXPECT_EQ(result.bitmap.width, reference.bitmap.width) << file;
        EXPECT_EQ(result.bitmap.height, reference.bitmap.height) << file;
        EXPECT_TRUE(Rgb(result.bitmap) == expected) << file;
    }
}

// The good files (odd widths that need row padding, a non-square picture,
// a grey palette) checked against ImageMagick where it is installed. The
// questionable ones are left out: ImageMagick reads some of them differently
// (the 64-byte OS/2 header), and they are compared with pal8.bmp above.
TEST_F(BmpSuite, AcceptedFilesMatchImageMagick)
{
    if (!test::HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const std::string& file : AllFiles()) {
        const BmpReadResult result = Read(file);
        if (!file.starts_with("g/") || result.verdict != BmpVerdict::Accepted)
            continue;
        const auto theirs = test::ImageMagickRgb(suite_ / file);
        ASSERT_TRUE(theirs) << file;
        EXPECT_TRUE(Rgb(result.bitmap) == *theirs) << file;
    }
}

}  // namespace
}  // namespace orbelt
