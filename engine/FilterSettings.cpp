// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FilterSettings.h"

namespace orbelt {

static_assert(FilterSettings{}.MaskType == kMaskTypeInfo.startValue);
static_assert(FilterSettings{}.MaskSize == kMaskSizeInfo.startValue);
static_assert(FilterSettings{}.Porog == kPorogInfo.startValue);
static_assert(FilterSettings{}.PassNum == kPassNumInfo.startValue);

std::string_view MaskShapeName(int maskType)
{
    return maskType == kMaskCross ? "cross" : "square";
}

std::string AcceptedValuesText(const ParameterInfo& info)
{
    if (&info == &kMaskTypeInfo)
        return std::string(MaskShapeName(kMaskSquare)) + " or " + std::string(MaskShapeName(kMaskCross));
    std::string text = std::to_string(info.minimum) + " to " + std::to_string(info.maximum);
    if (info.step == 2 && info.minimum % 2 != 0)
        return "odd, " + text;
    if (info.step != 1)
        return text + " in steps of " + std::to_string(info.step);
    return text;
}

std::optional<std::int16_t> MaskShapeFromName(std::string_view name)
{
    if (name == "square")
        return kMaskSquare;
    if (name == "cross")
        return kMaskCross;
    return std::nullopt;
}

}  // namespace orbelt
