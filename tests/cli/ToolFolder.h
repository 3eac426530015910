// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "ScratchFolder.h"

namespace orbelt::test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A scratch folder to run orbelt-filter in, with its files at hand.
class ToolFolder : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override
    {
        folder_ = MakeScratchFolder("orbelt-cli");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read(const std::string& name) const
    {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string Text(const std::string& name) const
    {
        const Bytes bytes = Read(name);
        return {bytes.begin(), bytes.end()};
    }
    std::vector<std::string> Entries(const std::string& subfolder = ".") const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / subfolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs a shell command in the folder; its exit status.
    int Shell(const std::string& command) const
    {
        const int raw = std::system(("cd '" + folder_.string() + "' && " + command).c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Runs the program in the test folder through the shell; `redirects`
    // may feed standard input or send standard output elsewhere.
    RunResult Run(const std::string& arguments, const std::string& redirects = "") const
    {
        RunResult result;
        result.status = Shell(std::string(ORBELT_FILTER_PROGRAM) + " " + arguments + " >.stdout 2>.stderr " +
                              redirects);
        result.out = Text(".stdout");
        result.err = Text(".stderr");
        std::filesystem::remove(folder_ / ".stdout");
        std::filesystem::remove(folder_ / ".stderr");
        return result;
    }

    std::filesystem::path folder_;
};

}  // namespace orbelt::test
