// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace orbelt {
namespace {

ParsedCommandLine Parse(const std::vector<std::string_view>& arguments)
{
    return ParseCommandLine(arguments);
}

FilterSettings Settings(int maskType, int maskSize, int porog, int passes)
{
    return FilterSettings{static_cast<std::int16_t>(maskType), static_cast<std::int16_t>(maskSize),
                          static_cast<std::int16_t>(porog), static_cast<std::int16_t>(passes)};
}

TEST(ParseCommandLine, StartsFromTheProgramsDefaults)
{
    const ParsedCommandLine parsed = Parse({"in.bmp", "out.bmp"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const CommandLineOptions& options = parsed.options;
    EXPECT_EQ(options.action, CommandLineOptions::Action::Filter);
    EXPECT_EQ(options.settings, FilterSettings{});
    EXPECT_EQ(options.input, "in.bmp");
    EXPECT_EQ(options.output, "out.bmp");
    EXPECT_FALSE(options.indexed);
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(options.threads, DefaultThreadCount());
    EXPECT_GE(options.threads, 1);
}

TEST(ParseCommandLine, TakesEveryOptionInItsLongAndShortSpellings)
{
    struct Case {
        std::vector<std::string_view> arguments;
        FilterSettings settings;
        bool indexed;
        bool quiet;
        int threads;
    };
    const std::vector<Case> cases = {
        {{"--mask", "cross", "--size", "5", "--threshold", "0", "--passes", "20", "--indexed", "--threads", "4",
          "--quiet", "a", "b"},
         Settings(2, 5, 0, 20),
         true,
         true,
         4},
        {{"-m", "cross", "-s", "21", "-t", "100", "-p", "1", "-j", "1024", "-q", "a", "b"},
         Settings(2, 21, 100, 1),
         false,
         true,
         1024},
        {{"--mask=square", "--size=7", "--threshold=33", "--passes=3", "--threads=1", "a", "b"},
         Settings(1, 7, 33, 3),
         false,
         false,
         1},
        {{"-mcross", "-s9", "-t1", "-p2", "-j2", "a", "b"}, Settings(2, 9, 1, 2), false, false, 2},
        {{"a", "-s", "3", "b", "--size", "11"}, Settings(1, 11, 50, 1), false, false, DefaultThreadCount()},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << c.arguments.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options.settings, c.settings) << c.arguments.front();
        EXPECT_EQ(parsed.options.indexed, c.indexed) << c.arguments.front();
        EXPECT_EQ(parsed.options.quiet, c.quiet) << c.arguments.front();
        EXPECT_EQ(parsed.options.threads, c.threads) << c.arguments.front();
        EXPECT_EQ(parsed.options.input, "a");
        EXPECT_EQ(parsed.options.output, "b");
    }
}

TEST(ParseCommandLine, CombinesShortOptionsAndTakesUniqueStartsOfLongOnes)
{
    struct Case {
        std::vector<std::string_view> arguments;
        FilterSettings settings;
        bool quiet;
        int threads;
    };
    const std::vector<Case> cases = {
        {{"-qs5", "a", "b"}, Settings(1, 5, 50, 1), true, DefaultThreadCount()},
        {{"-qj4", "a", "b"}, Settings(1, 3, 50, 1), true, 4},
        {{"-qj", "4", "a", "b"}, Settings(1, 3, 50, 1), true, 4},
        {{"-qmcross", "a", "b"}, Settings(2, 3, 50, 1), true, DefaultThreadCount()},
        {{"--thres", "7", "--thread=2", "--pa", "3", "--qu", "a", "b"}, Settings(1, 3, 7, 3), true, 2},
        {{"--m=cross", "--si", "9", "a", "b"}, Settings(2, 9, 50, 1), false, DefaultThreadCount()},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << c.arguments.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options.settings, c.settings) << c.arguments.front();
        EXPECT_EQ(parsed.options.quiet, c.quiet) << c.arguments.front();
        EXPECT_EQ(parsed.options.threads, c.threads) << c.arguments.front();
        EXPECT_EQ(parsed.options.input, "a") << c.arguments.front();
    }
}

TEST(ParseCommandLine, TakesAnOutputFolderWithAnyNumberOfInputsAndAnOutputFormat)
{
    ParsedCommandLine parsed = Parse({"-qo", "out", "a.bmp", "b.png", "--format", "tiff", "c.pgm"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.outputFolder, "out");
    EXPECT_EQ(parsed.options.inputs, (std::vector<std::string>{"a.bmp", "b.png", "c.pgm"}));
    EXPECT_EQ(parsed.options.format, ImageFormat::Tiff);

    parsed = Parse({"--output-dir=out", "a.bmp"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.inputs, (std::vector<std::string>{"a.bmp"}));
    EXPECT_EQ(parsed.options.format, std::nullopt);

    parsed = Parse({"--fo=pgm", "a", "b"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.format, ImageFormat::Pgm);
    EXPECT_TRUE(parsed.options.outputFolder.empty());
}

TEST(ParseCommandLine, TakesDashForTheStandardStreamsAndDoubleDashForOddNames)
{
    ParsedCommandLine parsed = Parse({"-", "-"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.input, "-");
    EXPECT_EQ(parsed.options.output, "-");

    parsed = Parse({"-q", "--", "-in.bmp", "--out.bmp"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.quiet);
    EXPECT_EQ(parsed.options.input, "-in.bmp");
    EXPECT_EQ(parsed.options.output, "--out.bmp");
}

TEST(ParseCommandLine, HelpAndVersionNeedNoOperands)
{
    using Action = CommandLineOptions::Action;
    const std::vector<std::pair<std::vector<std::string_view>, Action>> cases = {
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"in.bmp", "--help", "--size", "4"}, Action::Help},
        {{"--version"}, Action::Version},
    };
    for (const auto& [arguments, action] : cases) {
        const ParsedCommandLine parsed = Parse(arguments);
        ASSERT_TRUE(parsed.ok) << arguments.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options.action, action) << arguments.front();
    }
}

// Each error names the option by its long name (or the operand) and says what is wrong.
TEST(ParseCommandLine, RefusesBadUsageWithOneLineThatNamesTheCulprit)
{
    struct Case {
        std::vector<std::string_view> arguments;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {{"-x", "a", "b"}, {"unknown option", "-x"}},
        {{"--sizes", "5", "a", "b"}, {"unknown option", "--sizes"}},
        {{"--size", "4", "a", "b"}, {"--size", "4", "odd, 3 to 21"}},
        {{"-s", "1", "a", "b"}, {"--size", "out of range"}},
        {{"-s", "23", "a", "b"}, {"--size", "out of range"}},
        {{"-s", "abc", "a", "b"}, {"--size", "'abc'", "not a whole number"}},
        {{"-s", "5x", "a", "b"}, {"--size", "'5x'"}},
        {{"--size=", "a", "b"}, {"--size", "''"}},
        {{"-s", "99999999999", "a", "b"}, {"--size", "not a whole number"}},
        {{"a", "b", "--size"}, {"--size needs a value"}},
        {{"-t", "101", "a", "b"}, {"--threshold", "0 to 100"}},
        {{"-t", "-1", "a", "b"}, {"--threshold", "-1"}},
        {{"-p", "0", "a", "b"}, {"--passes", "1 to 20"}},
        {{"-p", "21", "a", "b"}, {"--passes"}},
        {{"-m", "circle", "a", "b"}, {"--mask", "'circle'", "square or cross"}},
        {{"-m", "1", "a", "b"}, {"--mask"}},
        {{"-j", "0", "a", "b"}, {"--threads", "1 to 1024"}},
        {{"-j", "1025", "a", "b"}, {"--threads"}},
        {{"--threads", "many", "a", "b"}, {"--threads", "not a whole number"}},
        {{"--quiet=yes", "a", "b"}, {"--quiet", "takes no value"}},
        {{"-qx", "a", "b"}, {"unknown option '-x' in '-qx'"}},
        {{"-qs", "a", "b"}, {"--size", "'a'", "not a whole number"}},
        {{"--thr", "5", "a", "b"}, {"ambiguous option '--thr' (--threshold, --threads)"}},
        {{"--format", "jpeg", "a", "b"}, {"--format", "'jpeg'", "not bmp, png, tiff or pgm"}},
        {{"-o", "out"}, {"missing INPUT operands after --output-dir"}},
        {{"-o", "out", "a", "-"}, {"standard input"}},
        {{"a", "b", "-o"}, {"--output-dir needs a value"}},
        {{"--output-dir=", "a", "b"}, {"--output-dir", "the folder name is empty"}},
        {{"-o", "", "a", "b"}, {"--output-dir", "the folder name is empty"}},
        {{}, {"missing INPUT and OUTPUT"}},
        {{"a"}, {"missing OUTPUT", "'a'"}},
        {{"a", "b", "c"}, {"unexpected operand", "'c'"}},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : std::string(c.arguments.front());
        ASSERT_FALSE(parsed.ok) << label;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
        for (const std::string& mention : c.mentions)
            EXPECT_NE(parsed.error.find(mention), std::string::npos) << label << ": " << parsed.error;
    }
}

// The help lists every filter parameter with the limits its declaration gives.
TEST(UsageText, ListsEveryParameterWithItsDeclaredLimits)
{
    const std::string usage = UsageText();
    EXPECT_TRUE(usage.starts_with("Usage: orbelt-filter [OPTIONS] INPUT OUTPUT\n")) << usage;
    for (const ParameterInfo* info : kParameters) {
        EXPECT_NE(usage.find(std::string(info->longOption)), std::string::npos) << info->longOption;
        EXPECT_NE(usage.find(std::string(info->help)), std::string::npos) << info->longOption;
        if (info != &kMaskTypeInfo) {
            const std::string range = std::to_string(info->minimum) + " to " + std::to_string(info->maximum);
            EXPECT_NE(usage.find(range), std::string::npos) << info->longOption;
        }
    }
    for (const char* option : {"--indexed", "--format", "--output-dir", "--threads", "--quiet", "--help", "--version",
                               "-o DIR INPUT...", "any start", "combine"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace orbelt
