// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace orbelt::test {

// A new, empty folder of its own under the system's temporary folder, named
// "<prefix>-XXXXXX"; an empty path when it cannot be made.
inline std::filesystem::path MakeScratchFolder(std::string_view prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

}  // namespace orbelt::test
