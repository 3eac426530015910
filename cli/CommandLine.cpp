// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/ImageFile.h"

namespace orbelt {
namespace {

// The options that are not filter parameters, in the same shape as theirs.
struct SwitchInfo {
    std::string_view longOption;
    char shortOption;            // 0: none
    std::string_view valueName;  // empty: takes no value
    std::string_view help;
};

constexpr SwitchInfo kIndexed{"--indexed", 0, "",
                              "a BMP output is an 8-bit palette BMP with the source palette, not a 32-bit BMP"};
constexpr SwitchInfo kFormat{"--format", 0, "FORMAT",
                             "bmp, png, tiff or pgm: the output's format (default: from the output's name, "
                             "else the input's)"};
constexpr SwitchInfo kOutputFolder{"--output-dir", 'o', "DIR", "filter every INPUT into DIR, each under its own name"};
constexpr SwitchInfo kThreads{"--threads", 'j', "N", "worker threads, 1 to 1024 (default: all cores)"};
constexpr SwitchInfo kQuiet{"--quiet", 'q', "", "no progress bar and no warnings"};
constexpr SwitchInfo kHelp{"--help", 'h', "", "show this help and exit"};
constexpr SwitchInfo kVersion{"--version", 0, "", "show the version and exit"};
constexpr SwitchInfo kSwitches[] = {kIndexed, kFormat, kOutputFolder, kThreads, kQuiet, kHelp, kVersion};

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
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
            return option + ": " + Quoted(text) + " is not " + AcceptedValuesText(info);
        settings.*info.field = *shape;
        return std::nullopt;
    }
    const auto value = WholeNumber(text);
    if (!value)
        return option + ": " + Quoted(text) + " is not a whole number";
    if (!IsAcceptedValue(info, *value))
        return option + ": " + std::to_string(*value) + " is out of range (" + AcceptedValuesText(info) + ")";
    settings.*info.field = static_cast<std::int16_t>(*value);
    return std::nullopt;
}

ParsedCommandLine Failure(std::string error)
{
    ParsedCommandLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

// Any option, a filter parameter or one of the switches, by its names.
struct OptionRef {
    std::string_view longOption;
    char shortOption = 0;
    bool takesValue = false;
    const ParameterInfo* parameter = nullptr;  // null: a switch
    const SwitchInfo* flag = nullptr;
};

std::vector<OptionRef> AllOptions()
{
    std::vector<OptionRef> options;
    for (const ParameterInfo* info : kParameters)
        options.push_back({info->longOption, info->shortOption, true, info, nullptr});
    for (const SwitchInfo& flag : kSwitches)
        options.push_back({flag.longOption, flag.shortOption, !flag.valueName.empty(), nullptr, &flag});
    return options;
}

// The long option a name stands for: itself, or the one option it is the
// start of. The error says why there is none.
std::optional<OptionRef> FindLong(const std::vector<OptionRef>& options, std::string_view name, std::string& error)
{
    std::vector<OptionRef> matches;
    for (const OptionRef& option : options) {
        if (option.longOption == name)
            return option;
        if (option.longOption.starts_with(name))
            matches.push_back(option);
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.empty()) {
        error = "unknown option " + Quoted(name);
    } else {
        error = "ambiguous option " + Quoted(name) + " (";
        for (std::size_t i = 0; i < matches.size(); ++i)
            error += (i ? ", " : "") + std::string(matches[i].longOption);
        error += ")";
    }
    return std::nullopt;
}

std::optional<std::string> SetThreads(std::string_view text, int& threads)
{
    const auto value = WholeNumber(text);
    if (!value)
        return std::string(kThreads.longOption) + ": " + Quoted(text) + " is not a whole number";
    if (*value < 1 || *value > kMaxThreads)
        return std::string(kThreads.longOption) + ": " + std::to_string(*value) + " is out of range (1 to " +
               std::to_string(kMaxThreads) + ")";
    threads = *value;
    return std::nullopt;
}

// Walks the words once: options as they come, operands kept for the end.
class OptionParser {
public:
    explicit OptionParser(std::span<const std::string_view> arguments) : arguments_(arguments), known_(AllOptions())
    {
        parsed_.options.threads = DefaultThreadCount();
    }

    ParsedCommandLine Parse()
    {
        bool optionsEnded = false;
        for (; next_ < arguments_.size() && !answered_; ++next_) {
            const std::string_view word = arguments_[next_];
            std::optional<std::string> error;
            if (optionsEnded || word == "-" || !word.starts_with("-"))
                operands_.push_back(word);
            else if (word == "--")
                optionsEnded = true;
            else if (word.starts_with("--"))
                error = LongOption(word);
            else
                error = ShortOptions(word);
            if (error)
                return Failure(*error);
        }
        if (answered_) {
            parsed_.ok = true;
            return parsed_;
        }
        return Operands();
    }

private:
    // --name, --name=value, --name value; a unique start of a name will do.
    std::optional<std::string> LongOption(std::string_view word)
    {
        const auto equals = word.find('=');
        std::string error;
        const auto option = FindLong(known_, word.substr(0, equals), error);
        if (!option)
            return error;
        if (equals != std::string_view::npos) {
            if (!option->takesValue)
                return std::string(option->longOption) + " takes no value";
            return Apply(*option, word.substr(equals + 1));
        }
        if (!option->takesValue)
            return Apply(*option, "");
        const auto text = NextWord(*option, error);
        return text ? Apply(*option, *text) : error;
    }

    // Short options combine as in getopt: -qs5 is -q -s 5; an option that
    // takes a value takes the rest of the word, or the next word.
    std::optional<std::string> ShortOptions(std::string_view word)
    {
        for (std::size_t at = 1; at < word.size() && !answered_; ++at) {
            const auto option = std::find_if(known_.begin(), known_.end(),
                                             [&](const OptionRef& o) { return o.shortOption == word[at]; });
            if (option == known_.end())
                return "unknown option " + Quoted(std::string("-") + word[at]) +
                       (word.size() > 2 ? " in " + Quoted(word) : std::string());
            if (!option->takesValue) {
                if (auto error = Apply(*option, ""))
                    return error;
                continue;
            }
            if (at + 1 < word.size())
                return Apply(*option, word.substr(at + 1));
            std::string error;
            const auto text = NextWord(*option, error);
            return text ? Apply(*option, *text) : error;
        }
        return std::nullopt;
    }

    std::optional<std::string_view> NextWord(const OptionRef& option, std::string& error)
    {
        if (next_ + 1 < arguments_.size())
            return arguments_[++next_];
        error = std::string(option.longOption) + " needs a value";
        return std::nullopt;
    }

    // Applies one option with its value (when it takes one); an error text
    // when the option or its value is refused.
    std::optional<std::string> Apply(const OptionRef& option, std::string_view text)
    {
        CommandLineOptions& options = parsed_.options;
        if (option.parameter)
            return SetParameter(*option.parameter, text, options.settings);
        const std::string_view name = option.longOption;
        if (name == kThreads.longOption)
            return SetThreads(text, options.threads);
        if (name == kFormat.longOption) {
            options.format = FormatFromName(text);
            if (!options.format)
                return std::string(name) + ": " + Quoted(text) + " is not bmp, png, tiff or pgm";
        } else if (name == kOutputFolder.longOption) {
            if (text.empty())
                return std::string(name) + ": the folder name is empty";
            options.outputFolder = text;
        } else if (name == kIndexed.longOption) {
            options.indexed = true;
        } else if (name == kQuiet.longOption) {
            options.quiet = true;
        } else {
            // Help and version answer at once, whatever else is on the line.
            options.action = name == kHelp.longOption ? CommandLineOptions::Action::Help
                                                      : CommandLineOptions::Action::Version;
            answered_ = true;
        }
        return std::nullopt;
    }

    ParsedCommandLine Operands()
    {
        CommandLineOptions& options = parsed_.options;
        if (!options.outputFolder.empty()) {
            if (operands_.empty())
                return Failure("missing INPUT operands after " + std::string(kOutputFolder.longOption));
            for (const std::string_view operand : operands_) {
                if (operand == "-")
                    return Failure("standard input cannot be one of several inputs (" +
                                   std::string(kOutputFolder.longOption) + " needs file names)");
                options.inputs.emplace_back(operand);
            }
        } else {
            if (operands_.empty())
                return Failure("missing INPUT and OUTPUT operands");
            if (operands_.size() == 1)
                return Failure("missing OUTPUT operand after " + Quoted(operands_[0]));
            if (operands_.size() > 2)
                return Failure("unexpected operand " + Quoted(operands_[2]));
            options.input = operands_[0];
            options.output = operands_[1];
        }
        parsed_.ok = true;
        return parsed_;
    }

    std::span<const std::string_view> arguments_;
    std::size_t next_ = 0;
    const std::vector<OptionRef> known_;
    ParsedCommandLine parsed_;
    std::vector<std::string_view> operands_;
    bool answered_ = false;
};

}  // namespace

int DefaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments)
{
    return OptionParser(arguments).Parse();
}

std::string UsageText()
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ParameterInfo* info : kParameters) {
        rows.emplace_back(std::string("-") + info->shortOption + ", " + std::string(info->longOption) + " " +
                              std::string(info->valueName),
                          std::string(info->help) + " (" +
                              (info == &kMaskTypeInfo ? "" : AcceptedValuesText(*info) + "; ") +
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

    std::string text = "Usage: " + std::string(kProgramName) +
                       " [OPTIONS] INPUT OUTPUT\n"
                       "       " +
                       std::string(kProgramName) +
                       " [OPTIONS] -o DIR INPUT...\n"
                       "Filters an 8-bit grey or palette picture (BMP, PNG, TIFF or PGM) with the adaptive\n"
                       "median filter. The input's format is recognised by its content; the output's comes\n"
                       "from --format, else OUTPUT's extension (.bmp .png .tif .tiff .pgm), else the input's.\n"
                       "INPUT or OUTPUT may be - for standard input or standard output.\n\nOptions:\n";
    for (const auto& [names, help] : rows)
        text += "  " + names + std::string(column - names.size() + 2, ' ') + help + "\n";
    text += "\nShort options combine (-qs5 is -q -s 5); a long option may be shortened to any start\n"
            "that names only one option (--thr is ambiguous, --thres is --threshold).\n"
            "\nExit status: 0 written; 1 an unexpected failure; 2 bad usage; 3 the input is not one\n"
            "8-bit channel (or empty); 4 the input cannot be read or is damaged; 5 the output cannot\n"
            "be written (or the format cannot hold the picture);\n"
            "6 the run needs more memory than the process can get.\n"
            "With -o, the worst status of all the files. SIGINT, SIGTERM and SIGHUP end the run\n"
            "without leaving a partial output (exit status 128 + the signal number).\n";
    return text;
}

}  // namespace orbelt
