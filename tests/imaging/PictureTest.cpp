// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "BmpBuilder.h"
#include "ScratchFolder.h"
#include "imaging/GridFromPicture.h"
#include "imaging/Picture.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;
using test::BmpSpec;
using test::BuildBmp;

class Picture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test::MakeScratchFolder("orbelt-picture");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path File(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A picture holding the sound 5 x 3 file, to see what a later load does to it.
    TPicture Loaded() const
    {
        TPicture picture;
        EXPECT_TRUE(picture.LoadFromFile(File("before.bmp", BuildBmp({}))).loaded);
        EXPECT_TRUE(picture.IsEightBit());
        return picture;
    }

    fs::path folder_;
};

TEST_F(Picture, ChoosesTheKindOfPictureByTheExtension)
{
    const std::vector<std::uint8_t> eightBit = BuildBmp({});
    BmpSpec rgb;
    rgb.bitCount = 24;
    using Kind = TPicture::Kind;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"grey.bmp", eightBit, Kind::Bitmap8}, {"GREY.BMP", eightBit, Kind::Bitmap8},
        {"grey.Bmp", eightBit, Kind::Bitmap8}, {"rgb.bmp", BuildBmp(rgb), Kind::OtherBitmap},
        {"empty.bmp", {}, Kind::Empty},        {"icon.ico", {1, 2, 3}, Kind::NotBitmap},
        {"drawing.WMF", {}, Kind::NotBitmap},  {"drawing.emf", eightBit, Kind::NotBitmap},
    };
    for (const Case& c : cases) {
        TPicture picture = Loaded();
        const LoadOutcome outcome = picture.LoadFromFile(File(c.name, c.bytes));
        EXPECT_TRUE(outcome.loaded) << c.name << ": " << outcome.reason;
        EXPECT_EQ(picture.GetKind(), c.kind) << c.name;
        EXPECT_EQ(picture.IsEightBit(), c.kind == Kind::Bitmap8) << c.name;
        if (!picture.IsEightBit()) {
            EXPECT_TRUE(picture.Bitmap8().Empty()) << c.name;
        }
    }
}

TEST_F(Picture, AFailedLoadLeavesThePreviousPicture)
{
    const std::vector<std::uint8_t> eightBit = BuildBmp({});
    BmpSpec damaged;
    damaged.planes = 2;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"photo.jpg", eightBit},
        {"no-extension", eightBit},
        {"trailing-dot.", eightBit},
        {"bmp", eightBit},
        {"notes.bmp", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"planes.bmp", BuildBmp(damaged)},
    };
    for (const auto& [name, bytes] : files) {
        TPicture picture = Loaded();
        const IndexedBitmap before = picture.Bitmap8();
        const LoadOutcome outcome = picture.LoadFromFile(File(name, bytes));
        EXPECT_FALSE(outcome.loaded) << name;
        EXPECT_NE(outcome.reason.find(name), std::string::npos) << name << ": " << outcome.reason;
        EXPECT_TRUE(picture.IsEightBit()) << name;
        EXPECT_EQ(picture.Bitmap8().pixels, before.pixels) << name;
    }

    TPicture picture = Loaded();
    const LoadOutcome missing = picture.LoadFromFile(folder_ / "missing.bmp");
    EXPECT_FALSE(missing.loaded);
    EXPECT_NE(missing.reason.find("No such file"), std::string::npos) << missing.reason;
    EXPECT_TRUE(picture.IsEightBit());
}

// The caller sees an 8-bit file's layout before its pixels take memory, and
// only then: a refusal loads nothing and leaves the picture as it was.
TEST_F(Picture, TheCallerMayRefuseAnEightBitFilesPixels)
{
    const std::vector<std::uint8_t> eightBit = BuildBmp({});
    std::vector<std::uint8_t> cutShort = eightBit;
    cutShort.resize(cutShort.size() - 8);
    BmpSpec rgb;
    rgb.bitCount = 24;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool asked;
        bool loadedWhenAllowed;
    };
    const std::vector<Case> cases = {
        {"grey.bmp", eightBit, true, true},
        {"cut-short.bmp", cutShort, false, false},
        {"rgb.bmp", BuildBmp(rgb), false, true},
    };
    for (const Case& c : cases) {
        for (const bool allow : {false, true}) {
            TPicture picture = Loaded();
            const IndexedBitmap before = picture.Bitmap8();
            std::vector<BmpLayout> asked;
            const LoadOutcome outcome = picture.LoadFromFile(File(c.name, c.bytes), [&](const BmpLayout& layout) {
                asked.push_back(layout);
                return allow;
            });
            ASSERT_EQ(asked.size(), c.asked ? 1u : 0u) << c.name;
            if (c.asked) {
                EXPECT_EQ(asked[0].width, 5) << c.name;
                EXPECT_EQ(asked[0].height, 3) << c.name;
                EXPECT_EQ(asked[0].PaddedEnd(), c.bytes.size()) << c.name;
            }
            const bool refused = c.asked && !allow;
            EXPECT_EQ(outcome.refused, refused) << c.name;
            EXPECT_EQ(outcome.loaded, !refused && c.loadedWhenAllowed) << c.name;
            if (!outcome.loaded) {
                EXPECT_TRUE(picture.IsEightBit()) << c.name;
                EXPECT_EQ(picture.Bitmap8().pixels, before.pixels) << c.name;
            }
        }
    }
}

TEST_F(Picture, ClearAndAssign)
{
    TPicture picture = Loaded();
    picture.Clear();
    EXPECT_TRUE(picture.Empty());
    EXPECT_FALSE(picture.IsEightBit());
    EXPECT_TRUE(picture.Bitmap8().Empty());

    IndexedBitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.pixels = {7, 8};
    picture.Assign(bitmap);
    EXPECT_TRUE(picture.IsEightBit());
    EXPECT_EQ(picture.Bitmap8().pixels, bitmap.pixels);
    picture.Assign(IndexedBitmap{});
    EXPECT_TRUE(picture.Empty());
}

TEST(GridFromBitmap, HasOneRowOfWidthBytesPerImageRowTopFirst)
{
    IndexedBitmap bitmap;
    bitmap.width = 5;
    bitmap.height = 3;
    bitmap.pixels = test::PatternPixels(5, 3);
    const T2DByteArray expected = {{1, 2, 3, 4, 5}, {17, 18, 19, 20, 21}, {33, 34, 35, 36, 37}};
    EXPECT_EQ(GridFromBitmap(bitmap), expected);

    bitmap.width = bitmap.height = 1;
    bitmap.pixels = {200};
    EXPECT_EQ(GridFromBitmap(bitmap), (T2DByteArray{{200}}));
    EXPECT_TRUE(GridFromBitmap(IndexedBitmap{}).empty());
}

}  // namespace
}  // namespace orbelt
