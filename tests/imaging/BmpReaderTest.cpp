// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BmpBuilder.h"
#include "imaging/BmpReader.h"

namespace orbelt {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using test::PatternPixels;

std::string VerdictName(BmpVerdict verdict)
{
    switch (verdict) {
    case BmpVerdict::Accepted: return "Accepted";
    case BmpVerdict::NotEightBit: return "NotEightBit";
    case BmpVerdict::Damaged: return "Damaged";
    }
    return "?";
}

BmpSpec With(auto change)
{
    BmpSpec spec;
    change(spec);
    return spec;
}

std::vector<std::uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

struct VerdictCase {
    std::string name;
    std::vector<std::uint8_t> file;
    BmpVerdict expected;
};

TEST(BmpReader, ClassifiesFilesAsAcceptedNotEightBitOrDamaged)
{
    using enum BmpVerdict;
    const std::vector<std::uint8_t> sound = BuildBmp({});
    const std::size_t pixelStart = 14 + 40 + 256 * 4;
    const std::vector<VerdictCase> cases = {
        {"40-byte header, bottom-up", sound, Accepted},
        {"top-down", BuildBmp(With([](BmpSpec& s) { s.height = -3; })), Accepted},
        {"12-byte core header", BuildBmp(With([](BmpSpec& s) { s.headerSize = 12; })), Accepted},
        {"108-byte header", BuildBmp(With([](BmpSpec& s) { s.headerSize = 108; })), Accepted},
        {"124-byte header", BuildBmp(With([](BmpSpec& s) { s.headerSize = 124; })), Accepted},
        {"16 colours", BuildBmp(With([](BmpSpec& s) { s.coloursUsed = 16; })), Accepted},
        {"256 colours stated", BuildBmp(With([](BmpSpec& s) { s.coloursUsed = 256; })), Accepted},
        {"gap before the pixels", BuildBmp(With([](BmpSpec& s) { s.gapBeforePixels = 7; })), Accepted},
        {"final row padding missing", BuildBmp(With([](BmpSpec& s) { s.dropFinalRowPadding = true; })), Accepted},
        {"core header, pixels overlapping the colour table from its start", BuildBmp(With([](BmpSpec& s) {
             s.headerSize = 12;
             s.pixelOffset = 14 + 12;
         })),
         Accepted},
        {"1 x 1", BuildBmp(With([](BmpSpec& s) {
             s.width = 1;
             s.height = 1;
         })),
         Accepted},

        {"zero-length file", {}, NotEightBit},
        {"1 bit", BuildBmp(With([](BmpSpec& s) { s.bitCount = 1; })), NotEightBit},
        {"2 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 2; })), NotEightBit},
        {"4 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 4; })), NotEightBit},
        {"16 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 16; })), NotEightBit},
        {"24 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 24; })), NotEightBit},
        {"24 bits, core header", BuildBmp(With([](BmpSpec& s) {
             s.headerSize = 12;
             s.bitCount = 24;
         })),
         NotEightBit},
        {"32 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 32; })), NotEightBit},
        {"64 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 64; })), NotEightBit},
        {"RLE8", BuildBmp(With([](BmpSpec& s) { s.compression = 1; })), NotEightBit},
        {"RLE8 with no pixel data at all", BuildBmp(With([&](BmpSpec& s) {
             s.compression = 1;
             s.truncateTo = pixelStart;
         })),
         NotEightBit},
        {"bit fields", BuildBmp(With([](BmpSpec& s) { s.compression = 3; })), NotEightBit},
        {"JPEG, bit count 0", BuildBmp(With([](BmpSpec& s) {
             s.bitCount = 0;
             s.compression = 4;
         })),
         NotEightBit},
        {"PNG, bit count 0", BuildBmp(With([](BmpSpec& s) {
             s.bitCount = 0;
             s.compression = 5;
         })),
         NotEightBit},
        {"unknown compression", BuildBmp(With([](BmpSpec& s) { s.compression = 99; })), NotEightBit},
        {"24 bits claiming 100000 colours", BuildBmp(With([](BmpSpec& s) {
             s.bitCount = 24;
             s.coloursUsed = 100000;
         })),
         NotEightBit},

        {"text", Text("hello, this is not a picture\n"), Damaged},
        {"one byte", Text("B"), Damaged},
        {"signature only", Text("BM"), Damaged},
        {"file header cut short", std::vector<std::uint8_t>(sound.begin(), sound.begin() + 16), Damaged},
        {"information header cut short", std::vector<std::uint8_t>(sound.begin(), sound.begin() + 40), Damaged},
        {"header size 0", BuildBmp(With([](BmpSpec& s) { s.headerSize = 0; })), Damaged},
        {"header size 11", BuildBmp(With([](BmpSpec& s) { s.headerSize = 11; })), Damaged},
        {"header size 13", BuildBmp(With([](BmpSpec& s) { s.headerSize = 13; })), Damaged},
        {"header size 39", BuildBmp(With([](BmpSpec& s) { s.headerSize = 39; })), Damaged},
        {"header size beyond the file", BuildBmp(With([](BmpSpec& s) {
             s.headerSize = 0xFFFFFFF0u;
             s.truncateTo = 60;
         })),
         Damaged},
        {"0 planes", BuildBmp(With([](BmpSpec& s) { s.planes = 0; })), Damaged},
        {"2 planes, 24 bits", BuildBmp(With([](BmpSpec& s) {
             s.planes = 2;
             s.bitCount = 24;
         })),
         Damaged},
        {"width 0", BuildBmp(With([](BmpSpec& s) { s.width = 0; })), Damaged},
        {"negative width", BuildBmp(With([](BmpSpec& s) { s.width = -5; })), Damaged},
        {"height 0", BuildBmp(With([](BmpSpec& s) { s.height = 0; })), Damaged},
        {"core header, width 0", BuildBmp(With([](BmpSpec& s) {
             s.headerSize = 12;
             s.width = 0;
         })),
         Damaged},
        {"height -2^31", BuildBmp(With([](BmpSpec& s) {
             s.height = std::numeric_limits<std::int32_t>::min();
             s.truncateTo = 2000;
         })),
         Damaged},
        {"30000 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 30000; })), Damaged},
        {"3 bits", BuildBmp(With([](BmpSpec& s) { s.bitCount = 3; })), Damaged},
        {"bit count 0, uncompressed", BuildBmp(With([](BmpSpec& s) { s.bitCount = 0; })), Damaged},
        {"257 colours", BuildBmp(With([](BmpSpec& s) { s.coloursUsed = 257; })), Damaged},
        {"colour table cut short", BuildBmp(With([](BmpSpec& s) { s.truncateTo = 14 + 40 + 100; })), Damaged},
        {"core colour table cut short", BuildBmp(With([](BmpSpec& s) {
             s.headerSize = 12;
             s.truncateTo = 14 + 12 + 700;
         })),
         Damaged},
        {"pixels cut short", BuildBmp(With([&](BmpSpec& s) { s.truncateTo = pixelStart + 2 * 8 + 4; })), Damaged},
        {"no pixels", BuildBmp(With([&](BmpSpec& s) { s.truncateTo = pixelStart; })), Damaged},
        {"pixel offset inside the headers", BuildBmp(With([](BmpSpec& s) { s.pixelOffset = 20; })), Damaged},
        {"pixel offset beyond the file", BuildBmp(With([](BmpSpec& s) { s.pixelOffset = 0xFFFFFFFFu; })), Damaged},
        {"100000 x 100000 pixels claimed", BuildBmp(With([&](BmpSpec& s) {
             s.width = 100000;
             s.height = 100000;
             s.truncateTo = pixelStart + 64;
         })),
         Damaged},
    };
    for (const VerdictCase& c : cases) {
        const BmpReadResult result = ReadBmp(c.file);
        EXPECT_EQ(VerdictName(result.verdict), VerdictName(c.expected)) << c.name << ": " << result.reason;
        if (result.verdict == BmpVerdict::Accepted) {
            EXPECT_FALSE(result.bitmap.Empty()) << c.name;
        } else {
            EXPECT_FALSE(result.reason.empty()) << c.name;
            EXPECT_TRUE(result.bitmap.pixels.empty() && result.bitmap.palette.empty()) << c.name;
        }
    }
}

// Every layout of the same 5 x 3 picture reads as the same top-first rows.
TEST(BmpReader, DecodesEveryLayoutOfThePictureToTheSameRows)
{
    const std::vector<std::uint8_t> expected = PatternPixels(5, 3);
    const std::vector<std::pair<std::string, BmpSpec>> layouts = {
        {"bottom-up", {}},
        {"top-down", With([](BmpSpec& s) { s.height = -3; })},
        {"core header", With([](BmpSpec& s) { s.headerSize = 12; })},
        {"124-byte header, top-down", With([](BmpSpec& s) {
             s.headerSize = 124;
             s.height = -3;
         })},
        {"gap before the pixels", With([](BmpSpec& s) { s.gapBeforePixels = 13; })},
        {"final padding missing", With([](BmpSpec& s) { s.dropFinalRowPadding = true; })},
    };
    for (const auto& [name, spec] : layouts) {
        const BmpReadResult result = ReadBmp(BuildBmp(spec));
        ASSERT_EQ(result.verdict, BmpVerdict::Accepted) << name << ": " << result.reason;
        EXPECT_EQ(result.bitmap.width, 5) << name;
        EXPECT_EQ(result.bitmap.height, 3) << name;
        EXPECT_EQ(result.bitmap.pixels, expected) << name;
        ASSERT_EQ(result.bitmap.palette.size(), 256u) << name;
        EXPECT_EQ(result.bitmap.palette[200], (BgrColor{200, 200, 200})) << name;
    }
}

// A core header holds its sizes in unsigned 16 bits: 32768 columns or rows
// are a sound size, and its rows are always stored bottom row first.
TEST(BmpReader, ReadsCoreHeaderSizesAboveThirtyTwoThousandAsUnsigned)
{
    for (const auto& [width, height] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
        BmpSpec spec;
        spec.headerSize = 12;
        spec.width = width;
        spec.height = height;
        const BmpReadResult result = ReadBmp(BuildBmp(spec));
        ASSERT_EQ(result.verdict, BmpVerdict::Accepted) << width << " x " << height << ": " << result.reason;
        EXPECT_EQ(result.bitmap.width, width);
        EXPECT_EQ(result.bitmap.height, height);
        EXPECT_TRUE(result.bitmap.pixels == PatternPixels(width, height)) << width << " x " << height;
    }
}

TEST(BmpReader, KeepsAShortPaletteAndIndicesBeyondIt)
{
    BmpSpec spec;
    spec.coloursUsed = 16;
    spec.palette = {{1, 2, 3}, {4, 5, 6}};
    const BmpReadResult result = ReadBmp(BuildBmp(spec));
    ASSERT_EQ(result.verdict, BmpVerdict::Accepted) << result.reason;
    ASSERT_EQ(result.bitmap.palette.size(), 16u);
    EXPECT_EQ(result.bitmap.palette[0], (BgrColor{1, 2, 3}));
    EXPECT_EQ(result.bitmap.palette[1], (BgrColor{4, 5, 6}));
    EXPECT_EQ(result.bitmap.pixels, PatternPixels(5, 3));  // indices up to 38 stay as they are
}

TEST(BmpReader, CoreHeaderColoursAreThreeBytesEach)
{
    BmpSpec spec;
    spec.headerSize = 12;
    spec.palette = {{10, 20, 30}, {40, 50, 60}};
    const BmpReadResult result = ReadBmp(BuildBmp(spec));
    ASSERT_EQ(result.verdict, BmpVerdict::Accepted) << result.reason;
    EXPECT_EQ(result.bitmap.palette[0], (BgrColor{10, 20, 30}));
    EXPECT_EQ(result.bitmap.palette[1], (BgrColor{40, 50, 60}));
    EXPECT_EQ(result.bitmap.palette[2], (BgrColor{2, 2, 2}));
}

}  // namespace
}  // namespace orbelt
