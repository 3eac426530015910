// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "BmpBuilder.h"
#include "LibraryFiles.h"
#include "OtherReaders.h"
#include "ToolFolder.h"
#include "engine/FilterImage.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ImageFile.h"
#include "imaging/ResultImage.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::RunResult;

constexpr int kWidth = 9;
constexpr int kHeight = 7;

// A 9 x 7 picture with a bright square, an edge and impulses, so that the
// filter changes it; `levels` bounds its values.
Bytes SourceValues(int levels = 256)
{
    Bytes values;
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column) {
            int value = column < 4 ? 40 : 120;
            if (row >= 2 && row <= 4 && column >= 2 && column <= 5)
                value = 200;
            if ((row * kWidth + column) % 7 == 3)
                value = (row * kWidth + column) % 2 ? 255 : 1;
            values.push_back(static_cast<std::uint8_t>(std::min((value + row % 3) * levels / 256, levels - 1)));
        }
    return values;
}

// Twenty colours with no order of brightness.
Palette Colours()
{
    Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 97), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 31 + 5)});
    return palette;
}

Bytes Chars(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Pgm(const std::string& magic, int maxValue, const Bytes& values)
{
    std::string text = magic + "\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n" +
                       std::to_string(maxValue) + "\n";
    if (magic == "P5")
        text.append(values.begin(), values.end());
    else
        for (std::size_t i = 0; i < values.size(); ++i)
            text += std::to_string(values[i]) + (i % kWidth == kWidth - 1 ? "\n" : " ");
    return Chars(text);
}

Bytes EquivalentBmp(const Bytes& values, const Palette& palette)
{
    test::BmpSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.pixels = values;
    spec.palette = palette;
    spec.palette.resize(256);
    return test::BuildBmp(spec);
}

// Values below 128 but for one pixel of index 250 in `row`, whose entry of
// an otherwise grey palette is `entry`.
Bytes BmpUsingIndex250Once(int row, BgrColor entry)
{
    Bytes values = SourceValues(128);
    values[static_cast<std::size_t>(row * kWidth + 4)] = 250;
    Palette palette = GreyPalette(255);
    palette[250] = entry;
    return EquivalentBmp(values, palette);
}

test::PngSpec Png(int bitDepth, int colourType, Bytes samples, Palette palette = {})
{
    test::PngSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bitDepth = bitDepth;
    spec.colourType = colourType;
    spec.samples = std::move(samples);
    spec.palette = std::move(palette);
    return spec;
}

test::TiffSpec Tiff(int photometric, int compression, Bytes samples, Palette palette = {})
{
    test::TiffSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.photometric = photometric;
    spec.compression = compression;
    spec.samples = std::move(samples);
    spec.palette = std::move(palette);
    return spec;
}

class FormatsTool : public test::ToolFolder {
protected:
    // The 32-bit BMP the tool writes for a file, with settings that change
    // the picture.
    Bytes FilteredToBmp(const std::string& name)
    {
        const RunResult run = Run("-q -s 3 -t 40 '" + name + "' '" + name + ".out.bmp'");
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        return Read(name + ".out.bmp");
    }
};

// Every kind of picture each format holds, written by libpng, libtiff, by
// hand, and by ImageMagick and Pillow where they are installed, is
// filtered exactly like the 8-bit BMP with the same values and colours.
TEST_F(FormatsTool, EveryFormatAndKindIsFilteredLikeTheEquivalentBmp)
{
    const Bytes grey = SourceValues();
    const Palette colours = Colours();
    struct Case {
        std::string name;
        Bytes file;
        Bytes values;
        Palette palette;
    };
    test::PngSpec interlaced = Png(8, PNG_COLOR_TYPE_PALETTE, grey, colours);
    interlaced.interlaced = true;
    test::TiffSpec tiled = Tiff(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, grey);
    tiled.tileSide = 16;
    std::vector<Case> cases = {
        {"grey.png", test::MakePng(Png(8, PNG_COLOR_TYPE_GRAY, grey)), grey, GreyPalette(255)},
        {"grey4.png", test::MakePng(Png(4, PNG_COLOR_TYPE_GRAY, SourceValues(16))), SourceValues(16), GreyPalette(15)},
        {"grey1.png", test::MakePng(Png(1, PNG_COLOR_TYPE_GRAY, SourceValues(2))), SourceValues(2), GreyPalette(1)},
        {"palette.png", test::MakePng(interlaced), grey, colours},
        {"palette2.png",
         test::MakePng(Png(2, PNG_COLOR_TYPE_PALETTE, SourceValues(4), Palette(colours.begin(), colours.begin() + 4))),
         SourceValues(4), Palette(colours.begin(), colours.begin() + 4)},
        {"grey.tif", test::MakeTiff(tiled), grey, GreyPalette(255)},
        {"packbits.tif", test::MakeTiff(Tiff(PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, grey)), grey,
         GreyPalette(255)},
        {"palette.tif", test::MakeTiff(Tiff(PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE, grey, colours)), grey,
         colours},
        {"grey.pgm", Pgm("P5", 255, grey), grey, GreyPalette(255)},
        {"plain100.pgm", Pgm("P2", 100, SourceValues(101)), SourceValues(101), GreyPalette(100)},
    };
    for (const Case& c : cases)
        Write(c.name, c.file);

    // Files written by the other tools from the equivalent BMP or PGM.
    Write("source.pgm", Pgm("P5", 255, grey));
    Write("colours.bmp", EquivalentBmp(grey, colours));
    struct Made {
        test::OtherReader tool;
        std::string command;
        std::string name;
        bool palette;
    };
    const std::string pillow = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).save(sys.argv[2], **eval(sys.argv[3]))' ";
    const std::vector<Made> made = {
        {test::OtherReader::ImageMagick, "convert source.pgm im.png", "im.png", false},
        {test::OtherReader::ImageMagick, "convert source.pgm -interlace PNG im-interlaced.png", "im-interlaced.png",
         false},
        {test::OtherReader::ImageMagick, "convert source.pgm -compress zip -define tiff:tile-geometry=16x16 im.tif",
         "im.tif", false},
        {test::OtherReader::ImageMagick, "convert source.pgm -compress RLE im-packbits.tif", "im-packbits.tif", false},
        {test::OtherReader::ImageMagick, "convert source.pgm -compress none im-plain.pgm", "im-plain.pgm", false},
        {test::OtherReader::Pillow, pillow + "source.pgm pil.png '{}'", "pil.png", false},
        {test::OtherReader::Pillow, pillow + "source.pgm pil.tif \"{'compression': 'tiff_lzw'}\"", "pil.tif", false},
        {test::OtherReader::Pillow, pillow + "colours.bmp pil-palette.png '{}'", "pil-palette.png", true},
        {test::OtherReader::Pillow, pillow + "colours.bmp pil-palette.tif \"{'compression': 'packbits'}\"",
         "pil-palette.tif", true},
    };
    for (const Made& m : made) {
        if (!test::HaveReader(m.tool)) {
            std::cout << "not tested without " << test::ReaderName(m.tool) << ": " << m.name << "\n";
            continue;
        }
        ASSERT_EQ(Shell(m.command + " 2>/dev/null"), 0) << m.command;
        cases.push_back({m.name, Read(m.name), grey, m.palette ? colours : GreyPalette(255)});
    }

    for (const Case& c : cases) {
        const std::string equivalent = c.name + ".equivalent.bmp";
        Write(equivalent, EquivalentBmp(c.values, c.palette));
        const Bytes expected = FilteredToBmp(equivalent);
        ASSERT_FALSE(expected.empty());
        EXPECT_FALSE(expected == EquivalentBmp(c.values, c.palette)) << "the filter must change the picture";
        EXPECT_TRUE(FilteredToBmp(c.name) == expected) << c.name;
    }
}

// What the filter gives, in colour: red, green, blue per pixel.
Bytes ExpectedRgb(const Bytes& file)
{
    const DecodedImage source = DecodeImage(file);
    EXPECT_EQ(source.verdict, ImageVerdict::Accepted) << source.reason;
    T2DByteArray grid = GridFromBitmap(source.bitmap);
    T2DByteArray result = grid;
    FilterSettings settings;
    settings.Porog = 40;
    FilterImage(grid, result, source.bitmap.height, source.bitmap.width, settings, nullptr, 1);
    const RgbImage colour = ResultImage(result, source.bitmap.palette);
    Bytes rgb;
    for (std::size_t i = 0; i < colour.bgrx.size(); i += 4)
        rgb.insert(rgb.end(), {colour.bgrx[i + 2], colour.bgrx[i + 1], colour.bgrx[i]});
    return rgb;
}

// Each output format, chosen by the name or by --format, keeps the kind of
// the picture and is read with the same pixels by this program and by
// ImageMagick, Pillow and libvips.
TEST_F(FormatsTool, WritesEachFormatSoThatOtherReadersSeeTheSamePixels)
{
    const Bytes grey = Pgm("P5", 255, SourceValues());
    const Bytes palette = test::MakePng(Png(8, PNG_COLOR_TYPE_PALETTE, SourceValues(), Colours()));
    Write("grey.pgm", grey);
    Write("palette.png", palette);
    struct Case {
        std::string arguments;
        std::string output;
        const Bytes* source;
        ImageFormat format;
        ImageKind kind;
    };
    const std::vector<Case> cases = {
        {"grey.pgm out.png", "out.png", &grey, ImageFormat::Png, ImageKind::Grey},
        {"grey.pgm out.TIFF", "out.TIFF", &grey, ImageFormat::Tiff, ImageKind::Grey},
        {"grey.pgm out.tif", "out.tif", &grey, ImageFormat::Tiff, ImageKind::Grey},
        {"grey.pgm out.bmp", "out.bmp", &grey, ImageFormat::Bmp, ImageKind::Palette},
        {"grey.pgm same", "same", &grey, ImageFormat::Pgm, ImageKind::Grey},
        {"--format png grey.pgm named.tif", "named.tif", &grey, ImageFormat::Png, ImageKind::Grey},
        {"palette.png out.png", "out.png", &palette, ImageFormat::Png, ImageKind::Palette},
        {"palette.png out.tiff", "out.tiff", &palette, ImageFormat::Tiff, ImageKind::Palette},
        {"palette.png out.bmp", "out.bmp", &palette, ImageFormat::Bmp, ImageKind::Palette},
        {"--indexed palette.png out.bmp", "out.bmp", &palette, ImageFormat::Bmp, ImageKind::Palette},
        {"--format=bmp palette.png same", "same", &palette, ImageFormat::Bmp, ImageKind::Palette},
    };
    for (const Case& c : cases) {
        const RunResult run = Run("-q -t 40 " + c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << ": " << run.err;
        const Bytes written = Read(c.output);
        const Bytes expected = ExpectedRgb(*c.source);
        if (c.format != ImageFormat::Bmp || c.arguments.starts_with("--indexed")) {
            const DecodedImage back = DecodeImage(written);
            ASSERT_EQ(back.verdict, ImageVerdict::Accepted) << c.arguments << ": " << back.reason;
            EXPECT_EQ(back.format, c.format) << c.arguments;
            EXPECT_EQ(back.kind, c.kind) << c.arguments;
            if (c.kind == ImageKind::Palette) {
                EXPECT_EQ(back.bitmap.palette, Colours()) << c.arguments;
            }
        } else {
            EXPECT_TRUE(written.size() == 54 + 4 * kWidth * kHeight && written[28] == 32) << c.arguments;
        }
        for (const test::OtherReader reader : test::kOtherReaders) {
            if (!test::HaveReader(reader))
                continue;
            const auto rgb = test::ReadRgb(reader, folder_ / c.output);
            ASSERT_TRUE(rgb.has_value()) << test::ReaderName(reader) << " refuses " << c.arguments;
            EXPECT_TRUE(*rgb == expected) << test::ReaderName(reader) << ": " << c.arguments;
        }
        fs::remove(folder_ / c.output);
    }

    // Standard output gets the input's format, or the one asked for.
    RunResult run = Run("-q -t 40 palette.png -");
    EXPECT_EQ(run.status, 0) << run.err;
    DecodedImage streamed = DecodeImage(Bytes(run.out.begin(), run.out.end()));
    EXPECT_EQ(streamed.format, ImageFormat::Png);
    EXPECT_EQ(streamed.kind, ImageKind::Palette);
    run = Run("-q -t 40 --format tiff - -", "<grey.pgm");
    EXPECT_EQ(run.status, 0) << run.err;
    streamed = DecodeImage(Bytes(run.out.begin(), run.out.end()));
    EXPECT_EQ(streamed.format, ImageFormat::Tiff);
    EXPECT_EQ(streamed.kind, ImageKind::Grey);
}

// Refused inputs and outputs: the status, one line that names the file and
// what it is, and no output file.
TEST_F(FormatsTool, RefusesWithTheStatusAndOneLineThatSaysWhatTheFileIs)
{
    Bytes rgb;
    for (std::uint8_t value : SourceValues())
        rgb.insert(rgb.end(), {value, value, 0});
    Bytes damaged = test::MakePng(Png(8, PNG_COLOR_TYPE_GRAY, SourceValues()));
    damaged.resize(damaged.size() - 30);
    Write("deep.png", test::MakePng(Png(16, PNG_COLOR_TYPE_GRAY, SourceValues())));
    Write("rgb.tif", [&] {
        test::TiffSpec spec = Tiff(PHOTOMETRIC_RGB, COMPRESSION_NONE, rgb);
        spec.samplesPerPixel = 3;
        return test::MakeTiff(spec);
    }());
    Write("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'});
    Write("damaged.png", damaged);
    Write("notes.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 'x'});
    Write("notes.txt", Chars("hello"));
    Write("palette.png", test::MakePng(Png(8, PNG_COLOR_TYPE_PALETTE, SourceValues(), Colours())));
    // The one colour is in the top or the bottom row only.
    Write("top-red.bmp", BmpUsingIndex250Once(0, {0, 0, 255}));
    Write("bottom-red.bmp", BmpUsingIndex250Once(kHeight - 1, {0, 0, 255}));

    struct Case {
        std::string arguments;
        int status;
        std::string line;  // all of it, or its start
    };
    const std::vector<Case> cases = {
        {"deep.png out.png", 3,
         "orbelt-filter: deep.png: 16-bit grey PNG; convert it with: convert in.png -depth 8 "
         "out.png\n"},
        {"rgb.tif out.tif", 3, "orbelt-filter: rgb.tif: TIFF with 3 samples per pixel"},
        {"photo.jpg out.png", 3, "orbelt-filter: photo.jpg: a JPEG file; convert it with: convert in.jpg "},
        {"damaged.png out.png", 4, "orbelt-filter: damaged.png: not a sound PNG file: "},
        {"notes.tif out.png", 4, "orbelt-filter: notes.tif: not a sound TIFF file: "},
        {"notes.txt out.png", 4, "orbelt-filter: notes.txt: not a BMP, PNG, TIFF or PGM file\n"},
        {"palette.png out.pgm", 5, "orbelt-filter: out.pgm: cannot write a PGM file: palette.png has a palette"},
        {"--format pgm palette.png -", 5, "orbelt-filter: standard output: cannot write a PGM file: "},
        {"top-red.bmp out.pgm", 5, "orbelt-filter: out.pgm: cannot write a PGM file: top-red.bmp has a palette"},
        {"bottom-red.bmp out.pgm", 5, "orbelt-filter: out.pgm: cannot write a PGM file: bottom-red.bmp has a palette"},
    };
    for (const Case& c : cases) {
        const RunResult run = Run("-q " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with(c.line)) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
        for (const char* output : {"out.png", "out.tif", "out.pgm"})
            EXPECT_FALSE(fs::exists(folder_ / output)) << c.arguments;
    }
}

// Each refusal's conversion, run as it is given, makes a file the tool takes.
TEST_F(FormatsTool, TheConversionEachRefusalGivesMakesAFileTheToolTakes)
{
    if (!test::HaveReader(test::OtherReader::ImageMagick))
        GTEST_SKIP() << "ImageMagick is not installed";
    Write("source.pgm", Pgm("P5", 255, SourceValues()));
    // Pictures of the kinds refused, made by ImageMagick (PNG48: and the
    // like force the kind it would otherwise simplify).
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"PNG48:rgb16.png", "-type TrueColor -depth 16"},
        {"PNG24:rgb.png", "-type TrueColor"},
        {"PNG32:rgba.png", "-type TrueColorAlpha"},
        {"grey16.png", "-depth 16 -define png:bit-depth=16"},
        {"greyalpha.png", "-alpha set -channel A -evaluate set 50% +channel -define png:color-type=4"},
        {"rgb.tif", "-type TrueColor"},
        {"grey16.tif", "-depth 16"},
        {"greyalpha.tif", "-alpha set -type GrayscaleAlpha"},
        {"grey4.tif", "-depth 4"},
        {"palette4.tif", "-type Palette"},  // its dozen colours take 4 bits
        {"grey16.pgm", "-depth 16"},
        {"colour.ppm", "-type TrueColor"},
        {"BMP3:rgb.bmp", "-type TrueColor"},
        {"photo.jpg", ""},
    };
    for (const auto& [target, options] : kinds) {
        const std::string name = target.substr(target.find(':') + 1);
        ASSERT_EQ(Shell("convert source.pgm " + options + " " + target), 0) << target;
        const RunResult refused = Run("-q " + name + " out.bmp");
        ASSERT_EQ(refused.status, 3) << name << ": " << refused.err;
        const std::string marker = "convert it with: ";
        const auto at = refused.err.find(marker);
        ASSERT_NE(at, std::string::npos) << refused.err;
        std::string command = refused.err.substr(at + marker.size());
        command.pop_back();  // the newline
        // The command names its files in.EXT and out.EXT (perhaps with a
        // format in front: BMP3:out.bmp).
        const auto in = command.find(" in.") + 1;
        command.replace(in, command.find(' ', in) - in, name);
        const auto out = command.rfind("out.");
        const std::string converted = "converted-" + command.substr(out);
        command.replace(out, std::string::npos, converted);
        ASSERT_EQ(Shell(command), 0) << command;
        const RunResult accepted = Run("-q " + converted + " out.bmp");
        EXPECT_EQ(accepted.status, 0) << name << " after " << command << ": " << accepted.err;
    }
}

// The ways to make a file for the desktop program, for a picture with many
// greys (ImageMagick writes fewer bits per pixel for 16 colours or fewer):
// an 8-bit BMP whose palette is in order of brightness.
TEST_F(FormatsTool, TheConversionsForTheDesktopProgramMakeOrderedEightBitFiles)
{
    std::string gradient = "P2 64 4 255\n";
    for (int i = 0; i < 256; ++i)
        gradient += std::to_string(i * 37 % 256) + " ";
    Write("gradient.pgm", Chars(gradient));
    const std::vector<std::pair<test::OtherReader, std::string>> commands = {
        {test::OtherReader::ImageMagick,
         "convert gradient.pgm -colorspace Gray -compress None -type Palette BMP3:desktop.bmp"},
        {test::OtherReader::Pillow, "/usr/bin/python3 -c \"from PIL import Image; "
                                    "Image.open('gradient.pgm').convert('L').save('desktop.bmp')\""},
    };
    for (const auto& [tool, command] : commands) {
        if (!test::HaveReader(tool)) {
            std::cout << "not tested without " << test::ReaderName(tool) << ": " << command << "\n";
            continue;
        }
        ASSERT_EQ(Shell(command), 0) << command;
        const DecodedImage made = DecodeImage(Read("desktop.bmp"));
        ASSERT_EQ(made.verdict, ImageVerdict::Accepted) << command << ": " << made.reason;
        EXPECT_EQ(made.format, ImageFormat::Bmp) << command;
        EXPECT_FALSE(PaletteOrderProblem(made)) << command;
        const RunResult run = Run("desktop.bmp out.bmp");
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        EXPECT_EQ(run.err, "") << command;
    }
}

TEST_F(FormatsTool, WarnsOnceWhenAPaletteIsNotInOrderOfBrightnessUnlessQuiet)
{
    Palette shuffled = GreyPalette(255);
    std::reverse(shuffled.begin(), shuffled.end());
    Write("shuffled.png", test::MakePng(Png(8, PNG_COLOR_TYPE_PALETTE, SourceValues(), shuffled)));
    Write("colours.bmp", EquivalentBmp(SourceValues(), Colours()));
    Write("grey.png", test::MakePng(Png(8, PNG_COLOR_TYPE_PALETTE, SourceValues(), GreyPalette(255))));
    // The one entry out of order is used in the top or the bottom row only.
    Write("top-dark.bmp", BmpUsingIndex250Once(0, {10, 10, 10}));
    Write("bottom-dark.bmp", BmpUsingIndex250Once(kHeight - 1, {10, 10, 10}));
    const std::string tail = "; the filter works on palette indices, so it is filtered by index, not by brightness\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"shuffled.png out.png",
         "orbelt-filter: shuffled.png: warning: the palette is grey but not in order of brightness" + tail},
        {"colours.bmp out.bmp", "orbelt-filter: colours.bmp: warning: the palette is not grey" + tail},
        {"top-dark.bmp out.bmp",
         "orbelt-filter: top-dark.bmp: warning: the palette is grey but not in order of brightness" + tail},
        {"bottom-dark.bmp out.bmp",
         "orbelt-filter: bottom-dark.bmp: warning: the palette is grey but not in order of brightness" + tail},
        {"grey.png out.png", ""},
        {"-q shuffled.png out.png", ""},
        {"-qs5 colours.bmp out.bmp", ""},
    };
    for (const auto& [arguments, warning] : cases) {
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
        EXPECT_EQ(run.err, warning) << arguments;
    }
}

class BatchTool : public FormatsTool {
protected:
    void SetUp() override
    {
        FormatsTool::SetUp();
        Write("grey.pgm", Pgm("P5", 255, SourceValues()));
        Write("colours.bmp", EquivalentBmp(SourceValues(), Colours()));
        Write("palette.png", test::MakePng(Png(8, PNG_COLOR_TYPE_PALETTE, SourceValues(), Colours())));
        Write("deep.png", test::MakePng(Png(16, PNG_COLOR_TYPE_GRAY, SourceValues())));
        Write("notes.txt", Chars("hello"));
    }
    // What the one-file form writes for the input.
    Bytes Single(const std::string& input, const std::string& output)
    {
        EXPECT_EQ(Run("-q " + input + " single-" + output).status, 0) << input;
        return Read("single-" + output);
    }
};

// Every input gets its own output under its own name; the failures are one
// line each and do not stop the others; the status is the worst.
TEST_F(BatchTool, FiltersEveryInputIntoTheFolderAndReturnsTheWorstStatus)
{
    RunResult run = Run("-q -o out grey.pgm notes.txt colours.bmp deep.png missing.png palette.png");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(Entries("out"), (std::vector<std::string>{"colours.bmp", "grey.pgm", "palette.png"}));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.err.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("orbelt-filter: deep.png: 16-bit grey PNG")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("orbelt-filter: missing.png: cannot read: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("orbelt-filter: notes.txt: not a BMP")) << lines[2];
    EXPECT_TRUE(Read("out/grey.pgm") == Single("grey.pgm", "grey.pgm"));
    EXPECT_TRUE(Read("out/colours.bmp") == Single("colours.bmp", "colours.bmp"));
    EXPECT_TRUE(Read("out/palette.png") == Single("palette.png", "palette.png"));

    // --format changes every extension; one output it cannot hold fails
    // alone with the output's status.
    run = Run("-q -j2 --format pgm -o pgm grey.pgm colours.bmp");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(Entries("pgm"), (std::vector<std::string>{"grey.pgm"}));
    EXPECT_TRUE(run.err.starts_with("orbelt-filter: pgm/colours.pgm: cannot write a PGM file")) << run.err;

    run = Run("-q --format tiff -o nested/deeper grey.pgm palette.png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Entries("nested/deeper"), (std::vector<std::string>{"grey.tif", "palette.tif"}));
    EXPECT_TRUE(Read("nested/deeper/palette.tif") == Single("palette.png", "palette.tif"));
}

// A picture of 4 megapixels among small ones takes every thread, one large
// one at a time, with the result the one-file form gives.
TEST_F(BatchTool, FiltersLargePicturesOnEveryThreadAmongSmallOnes)
{
    const int side = 2048;
    test::BmpSpec large;
    large.width = large.height = side;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            large.pixels.push_back(static_cast<std::uint8_t>((row * 7 + column * 13) % 251 + (row % 97 == 0) * 4));
    Write("large1.bmp", test::BuildBmp(large));
    large.pixels[12345] = 3;
    Write("large2.bmp", test::BuildBmp(large));
    const RunResult run = Run("-q -j4 -o out grey.pgm large1.bmp colours.bmp large2.bmp palette.png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Entries("out").size(), 5u);
    EXPECT_TRUE(Read("out/large1.bmp") == Single("large1.bmp", "large1.bmp"));
    EXPECT_TRUE(Read("out/large2.bmp") == Single("large2.bmp", "large2.bmp"));
    EXPECT_TRUE(Read("out/grey.pgm") == Single("grey.pgm", "grey.pgm"));
}

TEST_F(BatchTool, NeverOverwritesAnInputNorOneOutputWithAnother)
{
    fs::create_directory(folder_ / "sub");
    Write("sub/grey.pgm", Pgm("P5", 255, SourceValues(128)));
    const Bytes greyBefore = Read("grey.pgm");
    const Bytes subBefore = Read("sub/grey.pgm");

    RunResult run = Run("-q -o . grey.pgm colours.bmp");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("./grey.pgm: will not overwrite the input grey.pgm"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("./colours.bmp: will not overwrite the input colours.bmp"), std::string::npos) << run.err;
    EXPECT_TRUE(Read("grey.pgm") == greyBefore);

    // The output of one input is another input, or itself.
    run = Run("-q -o sub grey.pgm sub/grey.pgm palette.png");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.err, "orbelt-filter: sub/grey.pgm: will not overwrite the input sub/grey.pgm\n"
                       "orbelt-filter: sub/grey.pgm: will not overwrite the input sub/grey.pgm\n");
    EXPECT_TRUE(Read("sub/grey.pgm") == subBefore);
    EXPECT_TRUE(fs::exists(folder_ / "sub/palette.png"));

    // Two inputs of the same name: the first is written, the second refused.
    run = Run("-q -o out grey.pgm sub/grey.pgm");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.err, "orbelt-filter: out/grey.pgm: already written for grey.pgm\n");
    EXPECT_TRUE(Read("out/grey.pgm") == Single("grey.pgm", "grey.pgm"));

    // The output is another name (a hard link) of the input.
    fs::create_directory(folder_ / "linked");
    fs::create_hard_link(folder_ / "grey.pgm", folder_ / "linked" / "grey.pgm");
    run = Run("-q -o linked grey.pgm");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.err, "orbelt-filter: linked/grey.pgm: will not overwrite the input grey.pgm\n");
    EXPECT_TRUE(Read("linked/grey.pgm") == greyBefore);

    // A file where the folder should be.
    run = Run("-q -o notes.txt grey.pgm");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_TRUE(run.err.starts_with("orbelt-filter: notes.txt: cannot make the output folder")) << run.err;
}

TEST_F(BatchTool, ShowsOneProgressBarForTheWholeBatchOnATerminal)
{
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script is not installed";
    ASSERT_EQ(Shell("script -qec \"" + std::string(ORBELT_FILTER_PROGRAM) +
                    " -j3 -o out grey.pgm palette.png colours.bmp\" /dev/null >.terminal 2>&1"),
              0);
    const std::string shown = Text(".terminal");
    std::size_t complete = 0;
    for (std::size_t at = shown.find("100%"); at != std::string::npos; at = shown.find("100%", at + 1))
        ++complete;
    EXPECT_EQ(complete, 1u) << shown;
    EXPECT_EQ(Entries("out").size(), 3u);
}

}  // namespace
}  // namespace orbelt
