#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbelt::test {

// ImageMagick as a second, independent BMP decoder, when it is installed.
inline bool HaveImageMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// The file's pixels as ImageMagick decodes them: red, green, blue per pixel,
// top row first; nothing when it refuses the file.
inline std::optional<std::vector<std::uint8_t>> ImageMagickRgb(const std::filesystem::path& file)
{
    const std::string command = "convert 'bmp:" + file.string() + "' -depth 8 rgb:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::vector<std::uint8_t> rgb;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        rgb.insert(rgb.end(), buffer, buffer + n);
    if (pclose(pipe) != 0 || rgb.empty())
        return std::nullopt;
    return rgb;
}

}  // namespace orbelt::test
