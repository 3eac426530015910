// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FilterSettings.h"
#include "imaging/DecodedImage.h"

namespace orbelt {

inline constexpr std::string_view kProgramName = "orbelt-filter";
inline constexpr int kMaxThreads = 1024;

// What one invocation of orbelt-filter asks for.
struct CommandLineOptions {
    enum class Action { Filter, Help, Version };
    Action action = Action::Filter;
    FilterSettings settings;
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    // With -o: every operand is an input, filtered into this folder.
    std::string outputFolder;
    std::vector<std::string> inputs;
    std::optional<ImageFormat> format;  // --format; otherwise from the output's name
    bool indexed = false;
    bool quiet = false;
    int threads = 1;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // one line, without the program name, when not ok
    CommandLineOptions options;
};

// The thread count used when -j is not given: every core.
int DefaultThreadCount();

// Parses the arguments after the program name.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The --help text, built from the parameters' own declarations.
std::string UsageText();

}  // namespace orbelt
