// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelt {

// Window shapes, as stored in FilterSettings::MaskType.
enum MaskShape : std::int16_t {
    kMaskSquare = 1,  // n x n cells
    kMaskCross = 2,   // the centre plus four straight arms of (n - 1) / 2 cells
};

// The largest window the growth loop can reach, and its step.
inline constexpr int kLargestMask = 21;
inline constexpr int kMaskStep = 2;

// The four program-wide filter settings. The defaults are the values every
// start of the program begins with. The engine takes them as they are; the
// places that let people change them keep them within the ranges below.
struct FilterSettings {
    std::int16_t MaskType = kMaskSquare;
    std::int16_t MaskSize = 3;
    std::int16_t Porog = 50;
    std::int16_t PassNum = 1;

    friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

// Everything the user interfaces need to know about one setting, declared
// once: the parameters dialog takes its limits from here, the command line
// its parsing and its help text.
struct ParameterInfo {
    std::int16_t FilterSettings::*field;
    std::string_view longOption;  // "--size"
    char shortOption;             // 's'
    std::string_view valueName;   // "N"
    std::string_view help;        // one line for --help
    int minimum;
    int maximum;
    int step;
    int startValue;
};

// Laid out by hand, a group of lines per setting: the field and its option,
// the help, then the range, the step and the start value.
// clang-format off
inline constexpr ParameterInfo kMaskTypeInfo{
    &FilterSettings::MaskType, "--mask", 'm', "square|cross",
    "window shape: square, or cross (the centre and four straight arms)",
    kMaskSquare, kMaskCross, 1, kMaskSquare};
inline constexpr ParameterInfo kMaskSizeInfo{
    &FilterSettings::MaskSize, "--size", 's', "N",
    "initial window size: the side of the square or the span of the cross",
    3, kLargestMask, kMaskStep, 3};
inline constexpr ParameterInfo kPorogInfo{
    &FilterSettings::Porog, "--threshold", 't', "P",
    "threshold in percent: the window grows while every neighbour differs from the centre by less",
    0, 100, 1, 50};
inline constexpr ParameterInfo kPassNumInfo{
    &FilterSettings::PassNum, "--passes", 'p', "N",
    "number of passes over the whole image",
    1, 20, 1, 1};
// clang-format on

inline constexpr std::array<const ParameterInfo*, 4> kParameters{&kMaskTypeInfo, &kMaskSizeInfo, &kPorogInfo,
                                                                 &kPassNumInfo};

// True when `value` is one the parameter accepts: within its range and on its step.
constexpr bool IsAcceptedValue(const ParameterInfo& info, int value)
{
    return value >= info.minimum && value <= info.maximum && (value - info.minimum) % info.step == 0;
}

// The values a parameter accepts, as the command line's messages and help
// say them: "odd, 3 to 21", "0 to 100", "square or cross".
std::string AcceptedValuesText(const ParameterInfo& info);

// The words the command line uses for the shapes.
std::string_view MaskShapeName(int maskType);
std::optional<std::int16_t> MaskShapeFromName(std::string_view name);

}  // namespace orbelt
