// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BmpBuilder.h"
#include "OrbeltVersion.h"
#include "ToolFolder.h"
#include "engine/FilterImage.h"
#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ResultImage.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::RunResult;

// A 9 x 7 picture with a bright square, an edge and impulses, whose result
// depends on every setting; the palette is not grey, so colours and indices
// cannot be mistaken for each other.
test::BmpSpec SourceSpec()
{
    test::BmpSpec spec;
    spec.width = 9;
    spec.height = 7;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 9; ++column) {
            int value = column < 4 ? 40 : 120;
            if (row >= 2 && row <= 4 && column >= 2 && column <= 5)
                value = 200;
            if ((row * 9 + column) % 7 == 3)
                value = (row * 9 + column) % 2 ? 255 : 1;
            spec.pixels.push_back(static_cast<std::uint8_t>(value + row % 3));
        }
    for (int i = 0; i < 256; ++i)
        spec.palette.push_back(
            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)});
    return spec;
}

// What the desktop program saves for the same source and settings.
Bytes ExpectedOutput(const Bytes& sourceFile, const FilterSettings& settings, bool indexed)
{
    const BmpReadResult read = ReadBmp(sourceFile);
    EXPECT_EQ(read.verdict, BmpVerdict::Accepted) << read.reason;
    T2DByteArray source = GridFromBitmap(read.bitmap);
    T2DByteArray result = source;
    FilterImage(source, result, read.bitmap.height, read.bitmap.width, settings, nullptr, 1);
    return indexed ? EncodeBmp8(IndexedResult(result, read.bitmap.palette))
                   : EncodeBmp32(ResultImage(result, read.bitmap.palette));
}

class FilterTool : public test::ToolFolder {
protected:
    void SetUp() override
    {
        ToolFolder::SetUp();
        source_ = test::BuildBmp(SourceSpec());
        Write("in.bmp", source_);
    }

    // An 8-bit BMP of side x side zero pixels that takes no room on disk.
    void WriteSparseSquareBmp(const std::string& name, std::uint32_t side)
    {
        test::BmpSpec spec;
        spec.width = 4;
        spec.height = 1;
        Bytes header = test::BuildBmp(spec);
        header.resize(14 + 40 + 1024);
        for (const int at : {18, 22})
            for (int i = 0; i < 4; ++i)
                header[at + i] = static_cast<std::uint8_t>(side >> (8 * i));
        Write(name, header);
        fs::resize_file(folder_ / name, header.size() + std::uint64_t{side} * side);
    }

    Bytes source_;
};

// The source's palette is not grey, so the tool says that it filters
// indices; a grey source is filtered in silence.
TEST_F(FilterTool, WritesWhatTheDesktopProgramSavesAndStaysSilent)
{
    const RunResult run = Run("in.bmp out.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "orbelt-filter: in.bmp: warning: the palette is not grey; the filter works on palette "
                       "indices, so it is filtered by index, not by brightness\n");
    EXPECT_TRUE(Read("out.bmp") == ExpectedOutput(source_, FilterSettings{}, false));

    test::BmpSpec grey = SourceSpec();
    grey.palette.clear();
    const Bytes greySource = test::BuildBmp(grey);
    Write("grey.bmp", greySource);
    const RunResult silent = Run("grey.bmp grey-out.bmp");
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, "");
    EXPECT_TRUE(Read("grey-out.bmp") == ExpectedOutput(greySource, FilterSettings{}, false));
}

TEST_F(FilterTool, PassesEverySettingToTheFilter)
{
    const FilterSettings settings{kMaskCross, 5, 30, 2};
    const Bytes expected = ExpectedOutput(source_, settings, false);
    ASSERT_FALSE(expected == ExpectedOutput(source_, FilterSettings{}, false)) << "the picture must show the settings";
    const RunResult run = Run("--mask cross -s 5 --threshold=30 -p2 -j 3 -q in.bmp out.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Read("out.bmp") == expected);
}

TEST_F(FilterTool, ReadsStandardInputAndWritesStandardOutput)
{
    const RunResult run = Run("-q - -", "<in.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes expected = ExpectedOutput(source_, FilterSettings{}, false);
    EXPECT_EQ(run.out, std::string(expected.begin(), expected.end()));
}

TEST_F(FilterTool, IndexedOutputIsAnEightBitFileThatCanBeFilteredAgain)
{
    ASSERT_EQ(Run("--indexed in.bmp once.bmp").status, 0);
    const Bytes once = Read("once.bmp");
    EXPECT_TRUE(once == ExpectedOutput(source_, FilterSettings{}, true));
    const BmpReadResult read = ReadBmp(once);
    ASSERT_EQ(read.verdict, BmpVerdict::Accepted) << read.reason;
    EXPECT_EQ(read.bitmap.palette, SourceSpec().palette);

    const RunResult again = Run("once.bmp twice.bmp");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Read("twice.bmp") == ExpectedOutput(once, FilterSettings{}, false));
}

TEST_F(FilterTool, HelpAndVersionGoToStandardOutput)
{
    const RunResult help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: orbelt-filter")) << help.out;
    EXPECT_NE(help.out.find("6 the run needs more memory than the process can get"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const RunResult version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("orbelt-filter ") + ORBELT_VERSION + "\n");
}

// Every failure: its exit status, nothing on standard output, one line on
// standard error that names the file or the option, and no output file.
TEST_F(FilterTool, ReportsEachFailureWithItsExitStatusAndOneLine)
{
    test::BmpSpec rgb;
    rgb.bitCount = 24;
    Write("rgb.bmp", test::BuildBmp(rgb));
    Write("empty.bmp", {});
    Write("notes.bmp", {'h', 'i', '\n'});
    test::BmpSpec planes;
    planes.planes = 3;
    Write("planes.bmp", test::BuildBmp(planes));
    Write("saved.bmp", ExpectedOutput(source_, FilterSettings{}, false));
    fs::create_directory(folder_ / "folder");

    struct Case {
        std::string arguments;
        int status;
        std::string mention;
    };
    const std::vector<Case> cases = {
        {"--size 4 in.bmp out.bmp", 2, "--size"},
        {"-t 200 in.bmp out.bmp", 2, "--threshold"},
        {"--passes x in.bmp out.bmp", 2, "--passes"},
        {"--colour in.bmp out.bmp", 2, "--colour"},
        {"in.bmp", 2, "OUTPUT"},
        {"in.bmp out.bmp extra.bmp", 2, "extra.bmp"},
        {"rgb.bmp out.bmp", 3, "rgb.bmp"},
        {"empty.bmp out.bmp", 3, "empty.bmp"},
        {"saved.bmp out.bmp", 3, "saved.bmp"},
        {"missing.bmp out.bmp", 4, "missing.bmp"},
        {"notes.bmp out.bmp", 4, "notes.bmp"},
        {"planes.bmp out.bmp", 4, "planes.bmp"},
        {"folder out.bmp", 4, "folder"},
        {"in.bmp no-such-folder/out.bmp", 5, "no-such-folder/out.bmp"},
        {"in.bmp folder", 5, "folder"},
        // Control characters in names are shown escaped, so the message stays one line.
        {"\"$(printf 'no\\nsuch\\033[2J.bmp')\" out.bmp", 4, "no\\nsuch\\e[2J.bmp"},
        {"in.bmp \"$(printf 'no\\tfolder/out\\n.bmp')\"", 5, "no\\tfolder/out\\n.bmp"},
        {"\"$(printf 'no\\177such.bmp')\" out.bmp", 4, "no\\x7fsuch.bmp"},
    };
    for (const Case& c : cases) {
        // -q keeps the palette's warning out of the way.
        const RunResult run = Run("-q " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_TRUE(run.err.starts_with("orbelt-filter: ")) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << ": " << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                                [](char ch) { return ch == '\033' || ch == '\t' || ch == '\177'; }),
                  0)
            << c.arguments;
        EXPECT_FALSE(fs::exists(folder_ / "out.bmp")) << c.arguments;
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
}

TEST_F(FilterTool, AFailedWriteLeavesTheExistingFileAsItWas)
{
    test::BmpSpec large;  // its 32-bit result (1654 bytes) exceeds the limit below
    large.width = large.height = 20;
    Write("large.bmp", test::BuildBmp(large));
    Write("out.bmp", {'o', 'l', 'd'});
    const std::vector<std::string> before = Entries();
    // A file size limit of 1 KiB stops the write halfway, for root too; the
    // ignored signal makes the write fail instead of killing the program.
    const std::string limited = "cd '" + folder_.string() + "' && (trap '' XFSZ; ulimit -f 1; " +
                                ORBELT_FILTER_PROGRAM + " large.bmp out.bmp) 2>.stderr";
    const int raw = std::system(limited.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 5);
    const std::string err = Text(".stderr");
    fs::remove(folder_ / ".stderr");
    EXPECT_TRUE(err.starts_with("orbelt-filter: out.bmp: ")) << err;
    EXPECT_EQ(Text("out.bmp"), "old");
    EXPECT_EQ(Entries(), before);
}

// A picture of many bands and strips, whose 32-bit result is written as
// the workers finish its rows, in any order: the file is still byte for
// byte the desktop program's, with one worker or several, after odd and
// even numbers of passes; and a write that fails partway still leaves the
// old file.
TEST_F(FilterTool, WritesAPictureOfManyPiecesAsTheDesktopProgramSavesIt)
{
    test::BmpSpec spec;
    spec.width = 600;
    spec.height = 170;
    for (int i = 0; i < spec.width * spec.height; ++i)
        spec.pixels.push_back(static_cast<std::uint8_t>((i % 600 < 300 ? 60 : 180) + (i * 7919) % 23));
    for (int i = 0; i < 256; ++i)
        spec.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    const Bytes source = test::BuildBmp(spec);
    Write("many.bmp", source);
    struct Case {
        const char* arguments;
        FilterSettings settings;
    };
    for (const Case& c : {Case{"-j 1", FilterSettings{}}, Case{"-j 4", FilterSettings{}},
                          Case{"-j 4 -p 2", FilterSettings{kMaskSquare, 3, 50, 2}},
                          Case{"-j 3 -p 3 --mask cross -s 7", FilterSettings{kMaskCross, 7, 50, 3}}}) {
        const RunResult run = Run(std::string(c.arguments) + " -q many.bmp out.bmp");
        EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.err;
        EXPECT_TRUE(Read("out.bmp") == ExpectedOutput(source, c.settings, false)) << c.arguments;
    }

    Write("out.bmp", {'o', 'l', 'd'});
    const std::vector<std::string> before = Entries();
    for (const char* threads : {"-j 1", "-j 4"}) {
        // 100 KiB of the 408 KB file.
        const std::string limited = "cd '" + folder_.string() + "' && (trap '' XFSZ; ulimit -f 100; " +
                                    ORBELT_FILTER_PROGRAM + " -q " + threads + " many.bmp out.bmp) 2>.stderr";
        const int raw = std::system(limited.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 5) << threads;
        const std::string err = Text(".stderr");
        fs::remove(folder_ / ".stderr");
        EXPECT_EQ(err, "orbelt-filter: out.bmp: cannot write: File too large\n") << threads;
        EXPECT_EQ(Text("out.bmp"), "old");
        EXPECT_EQ(Entries(), before);
    }
}

// A result that the workers encode in several pieces (over 512 KiB, more
// than one worker), where the pieces' size is not a multiple of their
// alignment: the 32-bit file written whole after an even number of passes,
// the 8-bit file and the one sent to standard output are the desktop
// program's to their last byte.
TEST_F(FilterTool, EncodesAResultOfSeveralPiecesToItsLastByte)
{
    test::BmpSpec spec;
    spec.width = 1201;
    spec.height = 500;
    for (int i = 0; i < spec.width * spec.height; ++i)
        spec.pixels.push_back(static_cast<std::uint8_t>(1 + std::int64_t{i} * 7919 % 251));
    spec.palette = SourceSpec().palette;
    const Bytes source = test::BuildBmp(spec);
    Write("large.bmp", source);
    struct Case {
        std::string arguments;
        FilterSettings settings;
        bool indexed;
    };
    const std::vector<Case> cases = {
        {"-j 4 -p 2 large.bmp out.bmp", FilterSettings{kMaskSquare, 3, 50, 2}, false},
        {"-j 4 --indexed large.bmp out.bmp", FilterSettings{}, true},
        {"-j 4 large.bmp -", FilterSettings{}, false},
    };
    for (const Case& c : cases) {
        const RunResult run = Run("-q " + c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.err;
        const Bytes written = c.arguments.ends_with(" -") ? Bytes(run.out.begin(), run.out.end()) : Read("out.bmp");
        const Bytes expected = ExpectedOutput(source, c.settings, c.indexed);
        EXPECT_EQ(written.size(), expected.size()) << c.arguments;
        EXPECT_TRUE(written == expected) << c.arguments;
        fs::remove(folder_ / "out.bmp");
    }
}

TEST_F(FilterTool, AFullStandardOutputIsAWriteFailure)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string command = "cd '" + folder_.string() + "' && " + ORBELT_FILTER_PROGRAM +
                                " -q in.bmp - >/dev/full 2>.stderr";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 5);
    EXPECT_TRUE(Text(".stderr").starts_with("orbelt-filter: standard output: ")) << Text(".stderr");
}

// A batch's own refusals name files too, escaped like every other message.
TEST_F(FilterTool, ABatchRefusalStaysOneLineWhateverTheName)
{
    const std::string name = "in\nput.bmp";
    Write(name, source_);
    const RunResult run = Run("-q -o . \"$(printf 'in\\nput.bmp')\"");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("in\\nput.bmp"), std::string::npos) << run.err;
    EXPECT_TRUE(Read(name) == source_);
}

// Outputs that a rename would replace or miss: each gets the file, and
// stays what it was.
TEST_F(FilterTool, WritesIntoOutputsThatAreNotRegularFiles)
{
    const Bytes expected = ExpectedOutput(source_, FilterSettings{}, false);
    struct Case {
        std::string name;
        std::string setup;    // shell commands run first, in the folder
        std::string command;  // with PROGRAM for the tool; must leave the output in got.bmp
        std::string check;    // a shell test that must hold afterwards
    };
    const std::vector<Case> cases = {
        {"/dev/stdout, standard output a pipe", "", "{ PROGRAM in.bmp /dev/stdout; echo $? >status; } | cat >got.bmp",
         "test -L /dev/stdout"},
        {"a link to /proc/self/fd/1, standard output a pipe", "ln -s /proc/self/fd/1 link.bmp",
         "{ PROGRAM in.bmp link.bmp; echo $? >status; } | cat >got.bmp", "test -L link.bmp"},
        {"/dev/stdout, standard output a file", "", "PROGRAM in.bmp /dev/stdout >got.bmp; echo $? >status", "true"},
        // The reader gives up after a while, so that a tool that never opens
        // the FIFO fails the case instead of leaving it waiting.
        {"a FIFO", "mkfifo fifo.bmp",
         "timeout 60 cat fifo.bmp >got.bmp & PROGRAM in.bmp fifo.bmp; echo $? >status; wait", "test -p fifo.bmp"},
        {"a dangling link", "ln -s got.bmp link.bmp", "PROGRAM in.bmp link.bmp; echo $? >status", "test -L link.bmp"},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        command.replace(command.find("PROGRAM"), 7, ORBELT_FILTER_PROGRAM);
        const std::string script = "cd '" + folder_.string() + "' && " + (c.setup.empty() ? "" : c.setup + " && ") +
                                   "(" + command + ") 2>.stderr && " + c.check;
        EXPECT_EQ(std::system(script.c_str()), 0) << c.name << ": " << Text(".stderr");
        EXPECT_EQ(Text("status"), "0\n") << c.name << ": " << Text(".stderr");
        EXPECT_TRUE(Read("got.bmp") == expected) << c.name << ": " << Read("got.bmp").size() << " bytes";
        for (const std::string& name : Entries())
            if (name != "in.bmp")
                fs::remove(folder_ / name);
    }
}

// As root a rename would replace a device node with a regular file.
TEST_F(FilterTool, ADeviceNodeOutputStaysADevice)
{
    const std::string made = "cd '" + folder_.string() + "' && mknod null.bmp c 1 3 2>/dev/null";
    if (std::system(made.c_str()) != 0)
        GTEST_SKIP() << "mknod is not permitted here";
    const RunResult run = Run("in.bmp null.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_character_file(folder_ / "null.bmp"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"in.bmp", "null.bmp"}));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // reserves far more address space than any limit below
#else
constexpr bool kAddressSanitizer = false;
#endif

// A header is all it takes to refuse a file: endless or huge inputs are
// refused at once, in little memory, in the order damaged (4), output too
// large (5), memory (6).
TEST_F(FilterTool, RefusesFromTheHeaderBeforeTheWork)
{
    // A BMP header claiming width x height pixels, its pixel data sparse.
    const auto sparse = [&](const std::string& name, std::int32_t width, std::int32_t height, bool complete) {
        test::BmpSpec spec;
        spec.width = 4;
        spec.height = 1;
        Bytes header = test::BuildBmp(spec);
        header.resize(14 + 40 + 1024);
        for (const auto& [at, value] : {std::pair{18, width}, std::pair{22, height}})
            for (int i = 0; i < 4; ++i)
                header[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        Write(name, header);
        const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
        if (complete)
            fs::resize_file(folder_ / name, header.size() + stride * static_cast<std::uint64_t>(height));
    };
    sparse("wide.bmp", 2147483640, 1, true);
    sparse("huge.bmp", 32768, 32768, true);
    sparse("claims.bmp", 2147483647, 1, false);
    struct Case {
        std::string arguments;
        int status;
        std::string message;
        bool onlyLimited;  // refused for the limit only (an 8-bit result of 2 GiB fits a BMP file)
    };
    const std::vector<Case> cases = {
        {"/dev/zero out.bmp", 4, "/dev/zero: not a BMP, PNG, TIFF or PGM file", false},
        {"- out.bmp </dev/zero", 4, "standard input: not a BMP, PNG, TIFF or PGM file", false},
        {"claims.bmp out.bmp", 4, "claims.bmp: not a sound BMP file: pixel data cut short", false},
        {"wide.bmp out.bmp", 5, "out.bmp: the result is too large for a BMP file", false},
        {"huge.bmp out.bmp", 5, "out.bmp: the result is too large for a BMP file", false},
        {"--indexed wide.bmp out.bmp", 6, "wide.bmp: needs ", true},
    };
    // Little memory: the limit stops a run that would allocate the pixels
    // (or read without end); the timeout stops one that would hang.
    const std::string limit = kAddressSanitizer ? "" : "ulimit -v 200000; ";
    for (const Case& c : cases) {
        if (c.onlyLimited && kAddressSanitizer)
            continue;
        const std::string command = "cd '" + folder_.string() + "' && (" + limit + "timeout 60 " +
                                    ORBELT_FILTER_PROGRAM + " -q " + c.arguments + ") >.stdout 2>.stderr";
        const int raw = std::system(command.c_str());
        const std::string err = Text(".stderr");
        ASSERT_TRUE(WIFEXITED(raw)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.arguments << ": " << err;
        EXPECT_TRUE(err.starts_with("orbelt-filter: " + c.message)) << c.arguments << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << ": " << err;
        EXPECT_FALSE(fs::exists(folder_ / "out.bmp")) << c.arguments;
    }
}

// Under an address-space limit the tool says how much it needs and how
// much it can have, in one line, and leaves nothing behind.
#ifndef ORBELT_ADDRESS_SANITIZER
TEST_F(FilterTool, RefusesARunThatNeedsMoreMemoryThanItCanGet)
{
    WriteSparseSquareBmp("big.bmp", 16384);  // 256 MiB of pixels, 1 GiB of output
    Write("out.bmp", {'o', 'l', 'd'});

    // From a file the need is known from the header; from a stream the
    // pixels are read first and the memory runs out while they come in.
    struct Case {
        std::string command;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"PROGRAM -q -j 2 big.bmp out.bmp", "big\\.bmp"},
        {"cat big.bmp | PROGRAM -q -j 2 - out.bmp", "standard input"},
    };
    for (const Case& c : cases) {
        std::string run = c.command;
        run.replace(run.find("PROGRAM"), 7, ORBELT_FILTER_PROGRAM);
        const std::string command = "cd '" + folder_.string() + "' && (ulimit -v 300000; " + run +
                                    ") >.stdout 2>.stderr";
        const int raw = std::system(command.c_str());
        const std::string err = Text(".stderr");
        ASSERT_TRUE(WIFEXITED(raw)) << c.command;
        EXPECT_EQ(WEXITSTATUS(raw), 6) << c.command << ": " << err;
        std::smatch match;
        EXPECT_TRUE(std::regex_match(
            err, match,
            std::regex("orbelt-filter: " + c.name + ": needs ([0-9.]+) MiB of memory, ([0-9.]+) MiB available\n")))
            << c.command << ": " << err;
        if (match.size() == 3) {
            EXPECT_GT(std::stod(match[1]), 256.0) << c.command;  // the result at least
            EXPECT_LT(std::stod(match[2]), 300000.0 / 1024) << c.command;
        }
    }
    EXPECT_EQ(Text("out.bmp"), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{".stderr", ".stdout", "big.bmp", "in.bmp", "out.bmp"}));
}

// A run that fits under an address-space limit fits under every higher one:
// the workers' allocations take no more of it than the tool counts for them.
TEST_F(FilterTool, RunsUnderEveryAddressLimitAboveOneItRunsUnder)
{
    WriteSparseSquareBmp("sparse.bmp", 4096);

    std::string statuses;  // one letter a limit: r(un), m(emory refused), ? otherwise
    for (int kilobytes = 100000; kilobytes <= 700000; kilobytes += 25000) {
        const std::string command = "cd '" + folder_.string() + "' && (ulimit -v " + std::to_string(kilobytes) + "; " +
                                    ORBELT_FILTER_PROGRAM + " -q -j 8 --indexed sparse.bmp out.bmp) 2>.stderr";
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        statuses += status == 0 ? 'r' : status == 6 ? 'm' : '?';
    }
    EXPECT_TRUE(std::regex_match(statuses, std::regex("m*r+"))) << statuses << " from 100000 KiB up by 25000";
}
#endif  // ORBELT_ADDRESS_SANITIZER

// Through a pseudo-terminal (util-linux's script), where the bar belongs.
TEST_F(FilterTool, ShowsAProgressBarOnlyOnATerminalAndNotWithQuiet)
{
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script is not installed";
    const auto onTerminal = [&](const std::string& options) {
        const std::string command = "cd '" + folder_.string() + "' && script -qec \"" + ORBELT_FILTER_PROGRAM + " " +
                                    options + " in.bmp out.bmp\" /dev/null >.terminal 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << options;
        const std::string shown = Text(".terminal");
        fs::remove(folder_ / ".terminal");
        return shown;
    };
    EXPECT_NE(onTerminal("").find("100%"), std::string::npos);
    EXPECT_EQ(onTerminal("-q").find('%'), std::string::npos);
    EXPECT_TRUE(Read("out.bmp") == ExpectedOutput(source_, FilterSettings{}, false));
}

}  // namespace
}  // namespace orbelt
