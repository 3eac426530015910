// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbelt::test {

// Independent decoders of the files the tool writes, each used when it is
// installed: ImageMagick, Pillow (Debian's python3) and libvips.
enum class OtherReader { ImageMagick, Pillow, Vips };
inline constexpr OtherReader kOtherReaders[] = {OtherReader::ImageMagick, OtherReader::Pillow, OtherReader::Vips};

inline const char* ReaderName(OtherReader reader)
{
    switch (reader) {
    case OtherReader::ImageMagick: return "ImageMagick";
    case OtherReader::Pillow: return "Pillow";
    case OtherReader::Vips: return "libvips";
    }
    return "";
}

inline bool HaveReader(OtherReader reader)
{
    switch (reader) {
    case OtherReader::ImageMagick: return std::system("convert -version >/dev/null 2>&1") == 0;
    case OtherReader::Pillow: return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
    case OtherReader::Vips: return std::system("vips --version >/dev/null 2>&1") == 0;
    }
    return false;
}

inline std::optional<std::vector<std::uint8_t>> CommandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return bytes;
}

// The file's pixels as the reader decodes them: red, green, blue per pixel,
// top row first; nothing when it refuses the file.
inline std::optional<std::vector<std::uint8_t>> ReadRgb(OtherReader reader, const std::filesystem::path& file)
{
    const std::string name = "'" + file.string() + "'";
    switch (reader) {
    case OtherReader::ImageMagick: return CommandOutput("convert " + name + " -depth 8 rgb:- 2>/dev/null");
    case OtherReader::Pillow:
        return CommandOutput("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                             "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGB\").tobytes())' " +
                             name + " 2>/dev/null");
    case OtherReader::Vips: {
        const std::string stem = "'" + file.string() + ".vips";
        return CommandOutput("vips colourspace " + name + " " + stem + ".v' srgb 2>/dev/null && vips rawsave " + stem +
                             ".v' " + stem + ".raw' 2>/dev/null && cat " + stem + ".raw' && rm -f " + stem + ".v' " +
                             stem + ".raw'");
    }
    }
    return std::nullopt;
}

}  // namespace orbelt::test
