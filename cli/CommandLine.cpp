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
    char shortOption;  // 0: none
    std::string_view valueName;  // empty: takes no value
    std::string_view help;
};

constexpr SwitchInfo kIndexed{"--indexed", 0, "",
                              "a BMP output is an 8-bit palette BMP with the source palette, not a 32-bit BMP"};
constexpr SwitchInfo kFormat{"--format", 0, "FORMAT",
                             "bmp, png, tiff or pgm: the output's format (default: from the output's name, "
                             "else the input's)"};
constexpr SwitchInfo kOutputFolder{"--output-dir", 'o', "DIR",
                                   "filter every INPUT into DIR, each under its own name"};
constexpr SwitchInfo kThreads{"--threads", 'j', "N", "worker threads, 1 to 1024 (default: all cores)"};
constexpr SwitchInfo kQuiet{"--quiet", 'q', "", "no progress bar and no warnings"};
constexpr SwitchInfo kHelp{"--help", 'h', "", "show this help and exit"};
constexpr SwitchInfo kVersion{"--version", 0, "", "show the version and exit"};
constexpr SwitchInfo kSwitches[] = {kIndexed, kFormat, kOutputFolder, kThreads, kQuiet, kHelp, kVersion};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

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

    const std::vector<OptionRef> known = AllOptions();
    bool answered = false;  // --help or --version: nothing else matters

    // Applies one option with its value (when it takes one); an error text
    // when the option or its value is refused.
    const auto apply = [&](const OptionRef& option, std::string_view text) -> std::optional<std::string> {
        if (option.parameter)
            return SetParameter(*option.parameter, text, options.settings);
        const std::string_view name = option.longOption;
        if (name == kThreads.longOption)
            return SetThreads(text, options.threads);
        if (name == kFormat.longOption) {
            options.format = FormatFromName(text);
            if (!options.format)
                return std::string(name) + ": " + Quoted(text) + " is not bmp, png, tiff or pgm";
            return std::nullopt;
        }
        if (name == kOutputFolder.longOption) {
            if (text.empty())
                return std::string(name) + ": the folder name is empty";
            options.outputFolder = text;
            return std::nullopt;
        }
        if (name == kIndexed.longOption) {
            options.indexed = true;
        } else if (name == kQuiet.longOption) {
            options.quiet = true;
        } else {
            options.action = name == kHelp.longOption ? CommandLineOptions::Action::Help
                                                      : CommandLineOptions::Action::Version;
            answered = true;
        }
        return std::nullopt;
    };

    for (std::size_t i = 0; i < arguments.size() && !answered; ++i) {
        const std::string_view word = arguments[i];
        if (optionsEnded || word == "-" || !word.starts_with("-")) {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // The value from the next word, for an option that takes one.
        const auto nextWord = [&](const OptionRef& option) -> std::optional<std::string_view> {
            if (i + 1 < arguments.size())
                return arguments[++i];
            parsed.error = std::string(option.longOption) + " needs a value";
            return std::nullopt;
        };

        if (word.starts_with("--")) {
            // --name, --name=value, --name value; a unique start of a name will do.
            const auto equals = word.find('=');
            const std::string_view name = word.substr(0, equals);
            const auto option = FindLong(known, name, parsed.error);
            if (!option)
                return Failure(parsed.error);
            std::optional<std::string_view> text;
            if (equals != std::string_view::npos) {
                if (!option->takesValue)
                    return Failure(std::string(option->longOption) + " takes no value");
                text = word.substr(equals + 1);
            } else if (option->takesValue) {
                text = nextWord(*option);
                if (!text)
                    return Failure(parsed.error);
            }
            if (auto error = apply(*option, text.value_or("")))
                return Failure(*error);
            continue;
        }

        // Short options combine as in getopt: -qs5 is -q -s 5; an option
        // that takes a value takes the rest of the word, or the next word.
        for (std::size_t at = 1; at < word.size() && !answered; ++at) {
            const auto option = std::find_if(known.begin(), known.end(),
                                             [&](const OptionRef& o) { return o.shortOption == word[at]; });
            if (option == known.end())
                return Failure("unknown option " + Quoted(std::string("-") + word[at]) +
                               (word.size() > 2 ? " in " + Quoted(word) : std::string()));
            if (!option->takesValue) {
                if (auto error = apply(*option, ""))
                    return Failure(*error);
                continue;
            }
            std::optional<std::string_view> text = word.substr(at + 1);
            if (text->empty()) {
                text = nextWord(*option);
                if (!text)
                    return Failure(parsed.error);
            }
            if (auto error = apply(*option, *text))
                return Failure(*error);
            break;
        }
    }
    if (answered) {
        parsed.ok = true;
        return parsed;
    }

    if (!options.outputFolder.empty()) {
        if (operands.empty())
            return Failure("missing INPUT operands after " + std::string(kOutputFolder.longOption));
        for (const std::string_view operand : operands) {
            if (operand == "-")
                return Failure("standard input cannot be one of several inputs (" +
                               std::string(kOutputFolder.longOption) + " needs file names)");
            options.inputs.emplace_back(operand);
        }
        parsed.ok = true;
        return parsed;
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

    std::string text = "Usage: " + std::string(kProgramName) + " [OPTIONS] INPUT OUTPUT\n"
                       "       " + std::string(kProgramName) + " [OPTIONS] -o DIR INPUT...\n"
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
