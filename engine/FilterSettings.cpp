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

std::optional<std::int16_t> MaskShapeFromName(std::string_view name)
{
    if (name == "square")
        return kMaskSquare;
    if (name == "cross")
        return kMaskCross;
    return std::nullopt;
}

}  // namespace orbelt
