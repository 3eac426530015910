// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "cli/SignalExit.h"
#include "imaging/OutputFile.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// In a child process: starts saving `target`, writes part of it, and is
// stopped by `signal` in the middle of the write. Returns the child's wait status.
int SignalDuringAWrite(const fs::path& target, bool named, int signal)
{
    const pid_t child = fork();
    if (child == 0) {
        ExitCleanlyOnSignals();
        UseNamedTemporaryFilesOnly(named);
        OutputFile output;
        const std::vector<std::uint8_t> part(1 << 16, 'x');
        if (!output.Open(target) || !output.Write(part))
            _exit(100);
        if (output.TemporaryHasName() != named)
            _exit(101);
        raise(signal);
        output.Write(part);
        _exit(102);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(SignalExit, NoTemporaryFileOutlivesASignalDuringAWrite)
{
    const fs::path folder = test::MakeScratchFolder("orbelt-signal");
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "old.bmp") << "old";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool named : {false, true}) {
            for (const std::string name : {"old.bmp", "new.bmp"}) {
                const int status = SignalDuringAWrite(folder / name, named, signal);
                ASSERT_TRUE(WIFEXITED(status)) << signal;
                EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << name << (named ? " named" : "");
                std::vector<std::string> entries;
                for (const auto& entry : fs::directory_iterator(folder))
                    entries.push_back(entry.path().filename().string());
                EXPECT_EQ(entries, std::vector<std::string>{"old.bmp"}) << signal << " " << name;
                EXPECT_EQ(Content(folder / "old.bmp"), "old");
            }
        }
    }
    // Where the temporary file has no name, not even SIGKILL leaves one.
    const int killed = SignalDuringAWrite(folder / "new.bmp", false, SIGKILL);
    if (WIFEXITED(killed) && WEXITSTATUS(killed) == 101) {
        fs::remove_all(folder);
        GTEST_SKIP() << "this file system has no O_TMPFILE";
    }
    EXPECT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orbelt
