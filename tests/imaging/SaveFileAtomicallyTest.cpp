// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "WithoutPrivileges.h"
#include "imaging/BmpWriter.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

class SaveFileAtomically : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test::MakeScratchFolder("orbelt-save");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    static std::string Content(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::vector<fs::path> Entries() const
    {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder_))
            entries.push_back(entry.path().filename());
        return entries;
    }

    fs::path folder_;
    const std::vector<std::uint8_t> bytes_ = {'B', 'M', 1, 2, 3};
};

TEST_F(SaveFileAtomically, CreatesOrReplacesTheFileAndLeavesNothingElse)
{
    const fs::path target = folder_ / "out.bmp";
    ASSERT_TRUE(orbelt::SaveFileAtomically(target, bytes_).saved);
    EXPECT_EQ(Content(target), "BM\x01\x02\x03");

    Write(target, "an older and much longer file");
    const SaveOutcome outcome = orbelt::SaveFileAtomically(target, bytes_);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    EXPECT_EQ(Content(target), "BM\x01\x02\x03");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"out.bmp"});
}

TEST_F(SaveFileAtomically, NewFilesGetTheUsualPermissionsNotPrivateOnes)
{
    const mode_t mask = umask(027);
    const fs::path target = folder_ / "out.bmp";
    const bool saved = orbelt::SaveFileAtomically(target, bytes_).saved;
    umask(mask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveFileAtomically, AFailedSaveKeepsTheOldFileAndNamesThePathAndTheReason)
{
    const fs::path target = folder_ / "old.bmp";
    Write(target, "precious");
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);  // no new files here

    const SaveOutcome outcome = test::SaveFileAtomicallyUnprivileged(target, bytes_);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.error.find(target.string()), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("Permission denied"), std::string::npos) << outcome.error;
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(Content(target), "precious");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"old.bmp"});
}

TEST_F(SaveFileAtomically, SavingThroughASymbolicLinkUpdatesTheFileItPointsTo)
{
    Write(folder_ / "real.bmp", "old");
    fs::create_symlink("real.bmp", folder_ / "link.bmp");
    const SaveOutcome outcome = orbelt::SaveFileAtomically(folder_ / "link.bmp", bytes_);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_EQ(Content(folder_ / "real.bmp"), "BM\x01\x02\x03");
}

// A write that fails halfway (here: the file size limit, which holds for
// root too) must not touch the file that was there.
TEST_F(SaveFileAtomically, AWriteFailingHalfwayKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const fs::path target = folder_ / "old.bmp";
    Write(target, "precious");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 3;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const SaveOutcome outcome = orbelt::SaveFileAtomically(target, bytes_);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.error.find(target.string()), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("File too large"), std::string::npos) << outcome.error;
    EXPECT_EQ(Content(target), "precious");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"old.bmp"});
}

TEST_F(SaveFileAtomically, RefusesTargetsThatCannotBeFiles)
{
    struct Case {
        std::string name;
        fs::path target;
        std::string reason;
    };
    fs::create_directory(folder_ / "folder.bmp");
    Write(folder_ / "file.txt", "text");
    const std::vector<Case> cases = {
        {"missing folder", folder_ / "no-such-folder" / "out.bmp", "No such file or directory"},
        {"a folder", folder_ / "folder.bmp", "Is a directory"},
        {"inside a file", folder_ / "file.txt" / "out.bmp", "Not a directory"},
    };
    for (const Case& c : cases) {
        const SaveOutcome outcome = orbelt::SaveFileAtomically(c.target, bytes_);
        EXPECT_FALSE(outcome.saved) << c.name;
        EXPECT_NE(outcome.error.find(c.target.string()), std::string::npos) << c.name << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << c.name << ": " << outcome.error;
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.bmp"));
    EXPECT_EQ(Content(folder_ / "file.txt"), "text");
    std::vector<fs::path> entries = Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<fs::path>{"file.txt", "folder.bmp"}));
}

TEST_F(SaveFileAtomically, LeavesAReadOnlyFileAsItIs)
{
    const fs::path target = folder_ / "locked.bmp";
    Write(target, "precious");
    fs::permissions(target, fs::perms::owner_read);
    const SaveOutcome outcome = test::SaveFileAtomicallyUnprivileged(target, bytes_);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.error.find("Permission denied"), std::string::npos) << outcome.error;
    EXPECT_EQ(Content(target), "precious");
}

}  // namespace
}  // namespace orbelt
