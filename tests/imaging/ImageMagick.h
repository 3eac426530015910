// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OtherReaders.h"

namespace orbelt::test {

// ImageMagick as a second, independent BMP decoder, when it is installed.
inline bool HaveImageMagick()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// The file's pixels as ImageMagick decodes them: red, green, blue per pixel,
// top row first; nothing when it refuses the file.
inline std::optional<std::vector<std::uint8_t>> ImageMagickRgb(const std::filesystem::path& file)
{
    auto rgb = CommandOutput("convert 'bmp:" + file.string() + "' -depth 8 rgb:- 2>/dev/null");
    if (rgb && rgb->empty())
        return std::nullopt;
    return rgb;
}

}  // namespace orbelt::test
