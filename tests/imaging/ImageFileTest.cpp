// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "BmpBuilder.h"
#include "LibraryFiles.h"
#include "imaging/ImageFile.h"

namespace orbelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Values 0 .. levels - 1 spread over a 5 x 3 picture, every one distinct
// where there are enough levels.
Bytes Levels(int levels, int count = 15)
{
    Bytes values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<std::uint8_t>(i * 7 % levels));
    return values;
}

Palette Colours(int count)
{
    Palette palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i * 17),
                           static_cast<std::uint8_t>(i * 3)});
    return palette;
}

Bytes Pgm(const std::string& header, const Bytes& raster)
{
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), raster.begin(), raster.end());
    return bytes;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// An uncompressed grey TIFF, written by hand, of `height` strips of one
// row each, every strip pointing at the same one row of data.
Bytes TiffOfSharedStrips(std::uint16_t width, std::uint16_t height)
{
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    constexpr int kEntries = 9;
    const std::uint32_t offsets = 8 + 2 + 12 * kEntries + 4;
    const std::uint32_t counts = offsets + 4u * height;
    const std::uint32_t data = counts + 4u * height;
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    put(kEntries, 2);
    entry(TIFFTAG_IMAGEWIDTH, kShort, 1, width);
    entry(TIFFTAG_IMAGELENGTH, kShort, 1, height);
    entry(TIFFTAG_BITSPERSAMPLE, kShort, 1, 8);
    entry(TIFFTAG_COMPRESSION, kShort, 1, COMPRESSION_NONE);
    entry(TIFFTAG_PHOTOMETRIC, kShort, 1, PHOTOMETRIC_MINISBLACK);
    entry(TIFFTAG_STRIPOFFSETS, kLong, height, offsets);
    entry(TIFFTAG_SAMPLESPERPIXEL, kShort, 1, 1);
    entry(TIFFTAG_ROWSPERSTRIP, kShort, 1, 1);
    entry(TIFFTAG_STRIPBYTECOUNTS, kLong, height, counts);
    put(0, 4);  // no next directory
    for (int strip = 0; strip < height; ++strip)
        put(data, 4);
    for (int strip = 0; strip < height; ++strip)
        put(width, 4);
    for (int q = 0; q < width; ++q)
        file.push_back(static_cast<std::uint8_t>(q));
    return file;
}

struct Accepted {
    std::string label;
    Bytes file;
    ImageFormat format;
    ImageKind kind;
    Bytes pixels;
    Palette palette;  // for grey pictures: the greys of the values
    int maxValue = 255;
};

TEST(DecodeImage, ReadsEveryKindOfOneChannelPicture)
{
    const Bytes grey = Levels(256);
    test::TiffSpec tiled;
    tiled.width = 20;
    tiled.height = 18;  // two by two tiles of 16, the right and lower ones partly outside
    tiled.tileSide = 16;
    tiled.compression = COMPRESSION_ADOBE_DEFLATE;
    tiled.samples = Levels(256, 20 * 18);
    test::TiffSpec tiledPlain = tiled;
    tiledPlain.compression = COMPRESSION_NONE;
    // Sides past a million, where libpng's and libtiff's own defaults stop.
    const Bytes longLine = Levels(256, 2'000'000);
    test::TiffSpec tall;
    tall.width = 1;
    tall.height = 2'000'000;
    tall.rowsPerStrip = 100'000;
    tall.compression = COMPRESSION_ADOBE_DEFLATE;
    tall.samples = longLine;
    const auto tiff = [](int photometric, int compression, Palette palette = {}, bool eightBitMap = false) {
        test::TiffSpec spec;
        spec.photometric = photometric;
        spec.compression = compression;
        spec.samples = Levels(256);
        spec.palette = std::move(palette);
        spec.eightBitColourMap = eightBitMap;
        spec.secondPage = true;  // only the first page is read
        return test::MakeTiff(spec);
    };
    Palette falling = GreyPalette(255);
    std::reverse(falling.begin(), falling.end());
    Palette colourMap = Colours(256);

    const std::vector<Accepted> cases = {
        {"8-bit grey PNG", test::MakePng({5, 3, 8, 0, false, grey, {}, {}}), ImageFormat::Png, ImageKind::Grey, grey,
         GreyPalette(255)},
        {"interlaced 8-bit grey PNG", test::MakePng({5, 3, 8, 0, true, grey, {}, {}}), ImageFormat::Png,
         ImageKind::Grey, grey, GreyPalette(255)},
        {"1-bit grey PNG", test::MakePng({5, 3, 1, 0, false, Levels(2), {}, {}}), ImageFormat::Png, ImageKind::Grey,
         Levels(2), GreyPalette(1), 1},
        {"2-bit grey PNG", test::MakePng({5, 3, 2, 0, false, Levels(4), {}, {}}), ImageFormat::Png, ImageKind::Grey,
         Levels(4), GreyPalette(3), 3},
        {"4-bit grey PNG", test::MakePng({5, 3, 4, 0, true, Levels(16), {}, {}}), ImageFormat::Png, ImageKind::Grey,
         Levels(16), GreyPalette(15), 15},
        {"8-bit palette PNG", test::MakePng({5, 3, 8, 3, false, Levels(20), Colours(20), {}}), ImageFormat::Png,
         ImageKind::Palette, Levels(20), Colours(20)},
        {"4-bit palette PNG", test::MakePng({5, 3, 4, 3, false, Levels(11), Colours(11), {}}), ImageFormat::Png,
         ImageKind::Palette, Levels(11), Colours(11)},
        {"2-bit palette PNG", test::MakePng({5, 3, 2, 3, true, Levels(3), Colours(3), {}}), ImageFormat::Png,
         ImageKind::Palette, Levels(3), Colours(3)},
        {"1-bit palette PNG", test::MakePng({5, 3, 1, 3, false, Levels(2), Colours(2), {}}), ImageFormat::Png,
         ImageKind::Palette, Levels(2), Colours(2)},
        {"grey TIFF", tiff(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), ImageFormat::Tiff, ImageKind::Grey, grey,
         GreyPalette(255)},
        {"LZW grey TIFF", tiff(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), ImageFormat::Tiff, ImageKind::Grey, grey,
         GreyPalette(255)},
        {"PackBits grey TIFF", tiff(PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), ImageFormat::Tiff, ImageKind::Grey,
         grey, GreyPalette(255)},
        {"tiled Deflate grey TIFF", test::MakeTiff(tiled), ImageFormat::Tiff, ImageKind::Grey, tiled.samples,
         GreyPalette(255)},
        {"tiled uncompressed grey TIFF", test::MakeTiff(tiledPlain), ImageFormat::Tiff, ImageKind::Grey,
         tiledPlain.samples, GreyPalette(255)},
        {"grey TIFF 2,000,000 rows tall", test::MakeTiff(tall), ImageFormat::Tiff, ImageKind::Grey, longLine,
         GreyPalette(255)},
        {"grey PNG 2,000,000 pixels wide", test::MakePng({2'000'000, 1, 8, 0, false, longLine, {}, {}}),
         ImageFormat::Png, ImageKind::Grey, longLine, GreyPalette(255)},
        {"interlaced grey PNG 2,000,000 rows tall", test::MakePng({1, 2'000'000, 8, 0, true, longLine, {}, {}}),
         ImageFormat::Png, ImageKind::Grey, longLine, GreyPalette(255)},
        {"white-is-zero TIFF", tiff(PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE), ImageFormat::Tiff, ImageKind::Palette,
         grey, falling},
        {"palette TIFF", tiff(PHOTOMETRIC_PALETTE, COMPRESSION_DEFLATE, colourMap), ImageFormat::Tiff,
         ImageKind::Palette, grey, colourMap},
        {"palette TIFF with an 8-bit colour map", tiff(PHOTOMETRIC_PALETTE, COMPRESSION_LZW, colourMap, true),
         ImageFormat::Tiff, ImageKind::Palette, grey, colourMap},
        {"binary PGM", Pgm("P5\n5 3\n255\n", grey), ImageFormat::Pgm, ImageKind::Grey, grey, GreyPalette(255)},
        {"binary PGM with comments and maxval 40", Pgm("P5# made by hand\n5\t3 #size\n40\r", Levels(41)),
         ImageFormat::Pgm, ImageKind::Grey, Levels(41), GreyPalette(40), 40},
        {"plain PGM", Text("P2\n# plain\n5 3\n15\n0 7 14 6 13\n5 12 4 11 3\n10 2 9 1 8\n"), ImageFormat::Pgm,
         ImageKind::Grey, Levels(15), GreyPalette(15), 15},
        {"binary PGM followed by a second picture", Pgm("P5\n5 3\n255\n", Joined(grey, Text("P5\n1 1\n255\nx"))),
         ImageFormat::Pgm, ImageKind::Grey, grey, GreyPalette(255)},
    };
    for (const Accepted& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.label;
        const DecodedImage image = DecodeImage(c.file);
        ASSERT_EQ(image.verdict, ImageVerdict::Accepted) << c.label << ": " << image.reason;
        EXPECT_EQ(image.format, c.format) << c.label;
        EXPECT_EQ(image.kind, c.kind) << c.label;
        EXPECT_EQ(image.bitmap.width * image.bitmap.height, static_cast<int>(c.pixels.size())) << c.label;
        EXPECT_EQ(image.bitmap.pixels, c.pixels) << c.label;
        EXPECT_EQ(image.bitmap.palette, c.palette) << c.label;
        EXPECT_EQ(image.maxValue, c.kind == ImageKind::Grey ? c.maxValue : 255) << c.label;
    }
}

struct Refused {
    std::string label;
    Bytes file;
    ImageVerdict verdict;
    std::string reason;  // the start of the reason, or all of it
};

TEST(DecodeImage, RefusesOtherKindsWithAWayToConvertThemAndDamagedFilesWithTheFault)
{
    const Bytes grey = Levels(256);
    Bytes rgb;
    for (std::uint8_t value : grey)
        rgb.insert(rgb.end(), {value, value, value});
    Bytes pairs;
    for (std::uint8_t value : grey)
        pairs.insert(pairs.end(), {value, 255});

    Bytes png = test::MakePng({5, 3, 8, 0, false, grey, {}, {}});
    Bytes badChecksum = png;
    badChecksum[29] ^= 1;  // inside the IHDR checksum
    Bytes cutShort(png.begin(), png.end() - 20);
    // A 30000 x 30000 picture in a few hundred bytes: refused before its
    // 900 MB are allocated.
    Bytes bomb = png;
    const std::uint8_t huge[] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    std::copy(std::begin(huge), std::end(huge), bomb.begin() + 16);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bomb.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        bomb[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));

    // A text chunk claiming 2 GB in a file of a few dozen bytes: refused
    // before libpng allocates the chunk.
    Bytes hugeChunk(png.begin(), png.begin() + 33);
    hugeChunk.insert(hugeChunk.end(), {0x76, 0xC4, 0x00, 0x25, 't', 'E', 'X', 't', 'a', 'b', 'c', 'd', 'e', 'f'});

    test::BmpSpec trueColour;
    trueColour.bitCount = 24;
    test::TiffSpec rgbTiff;
    rgbTiff.samplesPerPixel = 3;
    rgbTiff.photometric = PHOTOMETRIC_RGB;
    rgbTiff.samples = rgb;
    test::TiffSpec deepTiff;
    deepTiff.bitsPerSample = 16;
    deepTiff.samples = grey;
    test::TiffSpec alphaTiff;
    alphaTiff.samplesPerPixel = 2;
    alphaTiff.samples = pairs;
    test::TiffSpec plainTiff;
    plainTiff.samples = grey;
    Bytes tiffCut = test::MakeTiff(plainTiff);
    tiffCut.resize(20);

    const std::vector<Refused> cases = {
        {"16-bit grey PNG", test::MakePng({5, 3, 16, 0, false, grey, {}, {}}), ImageVerdict::NotEightBit,
         "16-bit grey PNG; convert it with: convert in.png -depth 8 out.png"},
        {"RGB PNG", test::MakePng({5, 3, 8, 2, false, rgb, {}, {}}), ImageVerdict::NotEightBit,
         "8-bit RGB PNG; convert it with: convert in.png -colorspace Gray -depth 8 out.png"},
        {"grey and alpha PNG", test::MakePng({5, 3, 8, 4, false, pairs, {}, {}}), ImageVerdict::NotEightBit,
         "8-bit grey PNG with alpha; convert it with: convert in.png -alpha off -depth 8 out.png"},
        {"PNG with a damaged checksum", badChecksum, ImageVerdict::Damaged, "not a sound PNG file: IHDR: CRC error"},
        {"PNG cut short", cutShort, ImageVerdict::Damaged, "not a sound PNG file: "},
        {"PNG claiming 30000 x 30000 pixels", bomb, ImageVerdict::Damaged,
         "not a sound PNG file: too little compressed data for 30000 x 30000 pixels"},
        {"PNG with a chunk longer than the file", hugeChunk, ImageVerdict::Damaged,
         "not a sound PNG file: the tEXt chunk runs past the end of the file"},
        {"RGB TIFF", test::MakeTiff(rgbTiff), ImageVerdict::NotEightBit,
         "TIFF with 3 samples per pixel (colour, or grey with alpha); convert it with: convert in.tif -alpha off "
         "-colorspace Gray -depth 8 out.tif"},
        {"grey and alpha TIFF", test::MakeTiff(alphaTiff), ImageVerdict::NotEightBit, "TIFF with 2 samples per pixel"},
        {"16-bit grey TIFF", test::MakeTiff(deepTiff), ImageVerdict::NotEightBit,
         "16-bit grey TIFF; convert it with: convert in.tif -depth 8 out.tif"},
        {"TIFF cut short", tiffCut, ImageVerdict::Damaged, "not a sound TIFF file: "},
        // 10000 pixels from a file of about 1000 bytes: strips that share
        // their data hold no more than the file does.
        {"TIFF whose strips all share one row of data", TiffOfSharedStrips(100, 100), ImageVerdict::Damaged,
         "not a sound TIFF file: too little data for 100 x 100 pixels"},
        {"16-bit PGM", Text("P5 5 3 65535\n"), ImageVerdict::NotEightBit,
         "16-bit PGM (maxval 65535); convert it with: convert in.pgm -depth 8 out.pgm"},
        {"PPM", Text("P6 5 3 255\n"), ImageVerdict::NotEightBit, "PPM (colour) file; convert it with: "},
        {"PGM cut short", Pgm("P5\n5 3\n255\n", Bytes(14)), ImageVerdict::Damaged,
         "not a sound PGM file: pixel data cut short (5 x 3 pixels)"},
        {"PGM claiming 2^31 x 2^31 pixels", Text("P5 2147483647 2147483647 255\n...."), ImageVerdict::Damaged,
         "not a sound PGM file: pixel data cut short"},
        {"plain PGM with too few values", Text("P2 5 3 255\n1 2 3 4 5 6 7 8 9 10 11 12 13 14"), ImageVerdict::Damaged,
         "not a sound PGM file: pixel 14 is not a whole number"},
        {"PGM value above the maxval", Pgm("P5 5 3 9\n", Levels(11)), ImageVerdict::Damaged,
         "not a sound PGM file: value 10 exceeds the maxval 9"},
        {"PGM with maxval 0", Text("P5 5 3 0\n"), ImageVerdict::Damaged, "not a sound PGM file: maxval 0"},
        {"PGM without a header", Text("P5\n5 x 3\n"), ImageVerdict::Damaged, "not a sound PGM file: header"},
        {"PGM signature run into its width", Text("P55 3 255\n"), ImageVerdict::Damaged,
         "not a sound PGM file: no white space after the signature"},
        {"JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, ImageVerdict::NotEightBit,
         "a JPEG file; convert it with: convert in.jpg -colorspace Gray -depth 8 out.png"},
        {"text", Text("hello\n"), ImageVerdict::Damaged, "not a BMP, PNG, TIFF or PGM file"},
        {"24-bit BMP", test::BuildBmp(trueColour), ImageVerdict::NotEightBit,
         "not an 8-bit uncompressed palette BMP: 24 bits per pixel; convert it with: convert in.bmp -colorspace Gray "
         "-depth 8 out.png"},
        {"empty file", {}, ImageVerdict::NotEightBit, "not an 8-bit uncompressed palette BMP: empty file"},
    };
    for (const Refused& c : cases) {
        ASSERT_FALSE(c.file.empty() && c.label != "empty file") << c.label;
        const DecodedImage image = DecodeImage(c.file);
        EXPECT_EQ(image.verdict, c.verdict) << c.label << ": " << image.reason;
        EXPECT_TRUE(image.reason.starts_with(c.reason)) << c.label << ": " << image.reason;
        EXPECT_EQ(image.reason.find('\n'), std::string::npos) << c.label;
        EXPECT_TRUE(image.bitmap.pixels.empty()) << c.label;
    }
}

// What each writer writes reads back as the same picture: the same values
// (grey values scaled to 0..255 where the format has no maxval), the same
// kind and palette.
TEST(EncodeImage, WritesWhatTheReadersReadBack)
{
    DecodedImage grey = DecodeImage(Pgm("P5 5 3 255\n", Levels(256)));
    DecodedImage lowGrey = DecodeImage(Pgm("P5 5 3 15\n", Levels(16)));
    DecodedImage palette = DecodeImage(test::MakePng({5, 3, 8, 3, false, Levels(20), Colours(20), {1, 2, 3}}));
    ASSERT_EQ(grey.verdict, ImageVerdict::Accepted);
    ASSERT_EQ(lowGrey.verdict, ImageVerdict::Accepted);
    ASSERT_EQ(palette.verdict, ImageVerdict::Accepted);
    Bytes scaled;
    for (std::uint8_t value : Levels(16))
        scaled.push_back(static_cast<std::uint8_t>(value * 17));

    struct Case {
        std::string label;
        const DecodedImage* source;
        ImageFormat format;
        Bytes pixels;
        int maxValue;
    };
    const std::vector<Case> cases = {
        {"grey PNG", &grey, ImageFormat::Png, Levels(256), 255},
        {"grey TIFF", &grey, ImageFormat::Tiff, Levels(256), 255},
        {"grey PGM", &grey, ImageFormat::Pgm, Levels(256), 255},
        {"4-bit grey to PNG", &lowGrey, ImageFormat::Png, scaled, 255},
        {"4-bit grey to TIFF", &lowGrey, ImageFormat::Tiff, scaled, 255},
        {"maxval 15 to PGM", &lowGrey, ImageFormat::Pgm, Levels(16), 15},
        {"palette PNG", &palette, ImageFormat::Png, Levels(20), 255},
        {"palette TIFF", &palette, ImageFormat::Tiff, Levels(20), 255},
        {"palette BMP", &palette, ImageFormat::Bmp, Levels(20), 255},
    };
    for (const Case& c : cases) {
        const EncodedImage encoded = EncodeImage(c.format, *c.source, c.source->bitmap, true);
        ASSERT_TRUE(encoded.Ok()) << c.label << ": " << encoded.error;
        const DecodedImage back = DecodeImage(encoded.bytes);
        ASSERT_EQ(back.verdict, ImageVerdict::Accepted) << c.label << ": " << back.reason;
        EXPECT_EQ(back.format, c.format) << c.label;
        EXPECT_EQ(back.kind, c.format == ImageFormat::Bmp ? ImageKind::Palette : c.source->kind) << c.label;
        EXPECT_EQ(back.bitmap.pixels, c.pixels) << c.label;
        EXPECT_EQ(back.maxValue, c.maxValue) << c.label;
        if (c.source->kind == ImageKind::Palette) {
            const Palette& expected = c.source->bitmap.palette;
            ASSERT_GE(back.bitmap.palette.size(), expected.size()) << c.label;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.bitmap.palette.begin())) << c.label;
        }
    }
    EXPECT_EQ(DecodeImage(EncodeImage(ImageFormat::Png, palette, palette.bitmap, false).bytes).paletteAlpha,
              (Bytes{1, 2, 3}));

    const EncodedImage refused = EncodeImage(ImageFormat::Pgm, palette, palette.bitmap, false);
    EXPECT_FALSE(refused.Ok());
    EXPECT_TRUE(refused.bytes.empty());
}

TEST(PaletteOrderProblem, NamesAPaletteWhoseIndicesAreNotInOrderOfBrightness)
{
    const auto problem = [](Palette palette, Bytes pixels) {
        DecodedImage image;
        image.verdict = ImageVerdict::Accepted;
        image.kind = ImageKind::Palette;
        image.bitmap.width = static_cast<int>(pixels.size());
        image.bitmap.height = 1;
        image.bitmap.palette = std::move(palette);
        image.bitmap.pixels = std::move(pixels);
        return PaletteOrderProblem(image).value_or("");
    };
    Palette rising = GreyPalette(255);
    Palette shuffled = rising;
    std::swap(shuffled[3], shuffled[200]);
    Palette fewGreys = {{0, 0, 0}, {90, 90, 90}, {91, 91, 91}, {255, 255, 255}};
    Palette padded = fewGreys;
    padded.resize(256);  // black padding past the entries in use
    Palette tinted = rising;
    tinted[7].red = 9;
    Palette darkLast = {{0, 0, 0}, {90, 90, 90}, {91, 91, 91}, {50, 50, 50}};
    Palette repeated = {{0, 0, 0}, {90, 90, 90}, {90, 90, 90}, {255, 255, 255}};

    EXPECT_EQ(problem(rising, {0, 255}), "");
    EXPECT_EQ(problem(fewGreys, {0, 3}), "");
    EXPECT_EQ(problem(padded, {0, 1, 2, 3}), "");
    EXPECT_EQ(problem(shuffled, {0, 255}), "the palette is grey but not in order of brightness");
    EXPECT_EQ(problem(shuffled, {0, 2}), "");
    EXPECT_EQ(problem(tinted, {0, 255}), "the palette is not grey");
    // The largest index in use counts; equal greys side by side are in order.
    EXPECT_EQ(problem(darkLast, {0, 3}), "the palette is grey but not in order of brightness");
    EXPECT_EQ(problem(darkLast, {0, 2}), "");
    EXPECT_EQ(problem(tinted, {0, 7}), "the palette is not grey");
    EXPECT_EQ(problem(repeated, {0, 3}), "");

    DecodedImage greyPicture;
    greyPicture.kind = ImageKind::Grey;
    greyPicture.bitmap.palette = GreyPalette(255);
    EXPECT_FALSE(PaletteOrderProblem(greyPicture));
}

// A palette picture can be written as PGM only when every entry up to the
// largest index it uses is that index's own grey.
TEST(HoldsExactGreys, NeedsEveryEntryUpToTheLargestIndexInUseToBeItsGrey)
{
    const auto palettePicture = [](Bytes pixels) {
        DecodedImage image;
        image.verdict = ImageVerdict::Accepted;
        image.kind = ImageKind::Palette;
        image.bitmap.width = static_cast<int>(pixels.size());
        image.bitmap.height = 1;
        image.bitmap.palette = GreyPalette(255);
        image.bitmap.pixels = std::move(pixels);
        return image;
    };
    struct Case {
        std::string label;
        Bytes pixels;
        int tinted;  // the entry made a colour, or -1
        bool holds;
    };
    const std::vector<Case> cases = {
        {"greys", {0, 3, 255}, -1, true},
        {"the largest index's entry a colour", {0, 3}, 3, false},
        {"the smallest index's entry a colour", {0, 3}, 0, false},
        {"an entry past the largest index a colour", {0, 2}, 3, true},
    };
    for (const Case& c : cases) {
        DecodedImage image = palettePicture(c.pixels);
        if (c.tinted >= 0)
            image.bitmap.palette[static_cast<std::size_t>(c.tinted)].blue = 200;
        EXPECT_EQ(HoldsExactGreys(image), c.holds) << c.label;
    }

    // An index past the end of a palette cut down to 4 entries (the memory
    // past them still holds the greys that were cut off).
    DecodedImage beyond = palettePicture({0, 4});
    beyond.bitmap.palette.resize(4);
    EXPECT_FALSE(HoldsExactGreys(beyond));

    DecodedImage grey = palettePicture({0, 4});
    grey.kind = ImageKind::Grey;
    grey.bitmap.palette.clear();
    EXPECT_TRUE(HoldsExactGreys(grey));
}

TEST(ImageFormats, ComeFromNamesAndExtensions)
{
    EXPECT_EQ(FormatFromFileName("a/b.PNG"), ImageFormat::Png);
    EXPECT_EQ(FormatFromFileName("x.tiff"), ImageFormat::Tiff);
    EXPECT_EQ(FormatFromFileName("x.Tif"), ImageFormat::Tiff);
    EXPECT_EQ(FormatFromFileName("x.pgm"), ImageFormat::Pgm);
    EXPECT_EQ(FormatFromFileName(".bmp"), ImageFormat::Bmp);
    EXPECT_EQ(FormatFromFileName("x.jpg"), std::nullopt);
    EXPECT_EQ(FormatFromFileName("dir.png/x"), std::nullopt);
    for (const ImageFormat format : {ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Tiff, ImageFormat::Pgm}) {
        EXPECT_EQ(FormatFromName(FormatName(format)), format);
        EXPECT_EQ(FormatFromFileName("x" + std::string(FormatExtension(format))), format);
    }
    EXPECT_EQ(FormatFromName("tif"), std::nullopt);
}

}  // namespace
}  // namespace orbelt
