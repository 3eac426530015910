// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace orbelt::test {

// The shared sample files (the photographs): $ORBELT_TESTDATA_DIR when set,
// else the folder the build was configured with; nothing when it is absent.
inline std::optional<std::filesystem::path> TestDataDir()
{
    const char* fromEnvironment = std::getenv("ORBELT_TESTDATA_DIR");
    std::filesystem::path dir = fromEnvironment && *fromEnvironment ? fromEnvironment : ORBELT_TESTDATA_DIR;
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        return std::nullopt;
    return dir;
}

// The bmpsuite files kept in the repository, always there.
inline std::filesystem::path BmpSuiteDir()
{
    return ORBELT_BMPSUITE_DIR;
}

}  // namespace orbelt::test
