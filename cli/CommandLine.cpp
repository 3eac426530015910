#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>
#include <vector>

namespace orbelt {
namespace {

// The options that are not filter parameters, in the same shape as theirs.
struct SwitchInfo {
    std::string_view longOption;
    char shortOption;  // 0: none
    std::string_view valueName;  // empty: takes no value
    std::string_view help;
};

constexpr SwitchInfo kIndexed{"--indexed", 0, "",
                              "write an 8-bit palette BMP with the source palette instead of a 32-bit BMP"};
constexpr SwitchInfo kThreads{"--threads", 'j', "N", "worker threads, 1 to 1024 (default: all cores)"};
constexpr SwitchInfo kQuiet{"--quiet", 'q', "", "no progress bar"};
constexpr SwitchInfo kHelp{"--help", 'h', "", "show this help and exit"};
constexpr SwitchInfo kVersion{"--version", 0, "", "show the version and exit"};
constexpr SwitchInfo kSwitches[] = {kIndexed, kThreads, kQuiet, kHelp, kVersion};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string RangeText(int minimum, int maximum, int step)
{
    std::string text = std::to_string(minimum) + " to " + std::to_string(maximum);
    if (step == 2 && minimum % 2 != 0)
        return "odd, " + text;
    if (step != 1)
        return text + " in steps of " + std::to_string(step);
    return text;
}

std::string ParameterRange(const ParameterInfo& info)
{
    if (&info == &kMaskTypeInfo)
        return std::string(MaskShapeName(kMaskSquare)) + " or " + std::string(MaskShapeName(kMaskCross));
    return RangeText(info.minimum, info.maximum, info.step);
}

std::string ParameterDefault(const ParameterInfo& info)
{
    if (&info == &kMaskTypeInfo)
        return std::string(MaskShapeName(info.startValue));
    return std::to_string(info.startValue);
}

std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// Checks one parameter's value and stores it; the error names the option.
std::optional<std::string> SetParameter(const ParameterInfo& info, std::string_view text, FilterSettings& settings)
{
    const std::string option(info.longOption);
    if (&info == &kMaskTypeInfo) {
        const auto shape = MaskShapeFromName(text);
        if (!shape)
            return option + ": " + Quoted(text) + " is not " + ParameterRange(info);
        settings.*info.field = *shape;
        return std::nullopt;
    }
    const auto value = WholeNumber(text);
    if (!value)
        return option + ": " + Quoted(text) + " is not a whole number";
    if (!IsAcceptedValue(info, *value))
        return option + ": " + std::to_string(*value) + " is out of range (" + ParameterRange(info) + ")";
    settings.*info.field = static_cast<std::int16_t>(*value);
    return std::nullopt;
}

ParsedCommandLine Failure(std::string error)
{
    ParsedCommandLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

// One option as typed: "--size=5" / "--size" "5" / "-s5" / "-s" "5".
struct OptionWord {
    std::string_view name;           // "--size" or "-s"
    std::optional<std::string_view> attached;  // the value given in the same word
};

OptionWord SplitOption(std::string_view word)
{
    if (word.starts_with("--")) {
        const auto equals = word.find('=');
        if (equals == std::string_view::npos)
            return {word, std::nullopt};
        return {word.substr(0, equals), word.substr(equals + 1)};
    }
    if (word.size() > 2)
        return {word.substr(0, 2), word.substr(2)};
    return {word, std::nullopt};
}

bool Names(std::string_view name, std::string_view longOption, char shortOption)
{
    return name == longOption || (shortOption != 0 && name.size() == 2 && name[1] == shortOption);
}

}  // namespace

int DefaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments)
{
    ParsedCommandLine parsed;
    CommandLineOptions& options = parsed.options;
    options.threads = DefaultThreadCount();
    std::vector<std::string_view> operands;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (optionsEnded || word == "-" || !word.starts_with("-")) {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionWord option = SplitOption(word);

        // Fetches the option's value from this word or the next one.
        const auto value = [&](std::string_view longName) -> std::optional<std::string_view> {
            if (option.attached)
                return option.attached;
            if (i + 1 < arguments.size())
                return arguments[++i];
            parsed.error = std::string(longName) + " needs a value";
            return std::nullopt;
        };

        const auto parameter = std::find_if(kParameters.begin(), kParameters.end(), [&](const ParameterInfo* info) {
            return Names(option.name, info->longOption, info->shortOption);
        });
        if (parameter != kParameters.end()) {
            const auto text = value((*parameter)->longOption);
            if (!text)
                return Failure(parsed.error);
            if (auto error = SetParameter(**parameter, *text, options.settings))
                return Failure(*error);
            continue;
        }
        if (Names(option.name, kThreads.longOption, kThreads.shortOption)) {
            const auto text = value(kThreads.longOption);
            if (!text)
                return Failure(parsed.error);
            const auto threads = WholeNumber(*text);
            if (!threads)
                return Failure(std::string(kThreads.longOption) + ": " + Quoted(*text) + " is not a whole number");
            if (*threads < 1 || *threads > kMaxThreads)
                return Failure(std::string(kThreads.longOption) + ": " + std::to_string(*threads) +
                               " is out of range (" + RangeText(1, kMaxThreads, 1) + ")");
            options.threads = *threads;
            continue;
        }

        const SwitchInfo* flag = nullptr;
        for (const SwitchInfo& candidate : kSwitches)
            if (candidate.valueName.empty() && Names(option.name, candidate.longOption, candidate.shortOption))
                flag = &candidate;
        if (!flag)
            return Failure("unknown option " + Quoted(word));
        if (option.attached)
            return Failure(std::string(flag->longOption) + " takes no value");
        if (flag->longOption == kIndexed.longOption) {
            options.indexed = true;
        } else if (flag->longOption == kQuiet.longOption) {
            options.quiet = true;
        } else {
            // Help and version answer at once, whatever else is on the line.
            options.action = flag->longOption == kHelp.longOption ? CommandLineOptions::Action::Help
                                                                  : CommandLineOptions::Action::Version;
            parsed.ok = true;
            return parsed;
        }
    }

    if (operands.empty())
        return Failure("missing INPUT and OUTPUT operands");
    if (operands.size() == 1)
        return Failure("missing OUTPUT operand after " + Quoted(operands[0]));
    if (operands.size() > 2)
        return Failure("unexpected operand " + Quoted(operands[2]));
    options.input = operands[0];
    options.output = operands[1];
    parsed.ok = true;
    return parsed;
}

std::string UsageText()
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ParameterInfo* info : kParameters) {
        rows.emplace_back(std::string("-") + info->shortOption + ", " + std::string(info->longOption) + " " +
                              std::string(info->valueName),
                          std::string(info->help) + " (" +
                              (info == &kMaskTypeInfo ? "" : ParameterRange(*info) + "; ") +
                              "default: " + ParameterDefault(*info) + ")");
    }
    for (const SwitchInfo& flag : kSwitches) {
        std::string names = flag.shortOption ? std::string("-") + flag.shortOption + ", " : std::string("    ");
        names += std::string(flag.longOption);
        if (!flag.valueName.empty())
            names += " " + std::string(flag.valueName);
        rows.emplace_back(names, std::string(flag.help));
    }
    std::size_t column = 0;
    for (const auto& row : rows)
        column = std::max(column, row.first.size());

    std::string text = "Usage: " + std::string(kProgramName) + " [OPTIONS] INPUT OUTPUT\n"
                       "Filters an 8-bit palette BMP file with the adaptive median filter.\n"
                       "INPUT or OUTPUT may be - for standard input or standard output.\n\nOptions:\n";
    for (const auto& [names, help] : rows)
        text += "  " + names + std::string(column - names.size() + 2, ' ') + help + "\n";
    text += "\nExit status: 0 written; 1 an unexpected failure; 2 bad usage;\n"
            "3 the input is not an 8-bit uncompressed BMP; 4 the input cannot be read or is damaged;\n"
            "5 the output cannot be written (or would be too large for a BMP file);\n"
            "6 the run needs more memory than the process can get.\n"
            "SIGINT, SIGTERM and SIGHUP end the run without leaving a partial output file\n"
            "(exit status 128 + the signal number).\n";
    return text;
}

}  // namespace orbelt
