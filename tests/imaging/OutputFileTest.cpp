// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "imaging/OutputFile.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test::MakeScratchFolder("orbelt-output");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override
    {
        UseNamedTemporaryFilesOnly(false);
        fs::remove_all(folder_);
    }

    static std::string Content(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Opens, writes the bytes in two pieces and commits.
    static bool Save(OutputFile& output, const fs::path& path)
    {
        const std::string_view first = "BM-first-";
        const std::string_view second = "second";
        return output.Open(path) && output.Write({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()}) &&
               output.Write({reinterpret_cast<const std::uint8_t*>(second.data()), second.size()}) && output.Commit();
    }

    fs::path folder_;
    const std::string expected_ = "BM-first-second";
};

// Things that cannot be replaced by a rename: each is written into and is
// still what it was afterwards, and nothing else appears in the folder.
TEST_F(OutputFileTest, WritesStraightIntoWhatCannotBeReplaced)
{
    struct Case {
        std::string name;
        // Makes `path` and returns what a reader at its other end got, once
        // `save` has run.
        std::function<std::string(const fs::path& path, const std::function<void()>& save)> run;
        mode_t type;  // what `path` must still be (S_IFLNK: a link)
    };
    // A link to the write end of a pipe, named through `folder` ("/proc/self/fd/").
    const auto linkToPipe = [](std::string folder) {
        return [folder](const fs::path& path, const std::function<void()>& save) {
            int ends[2];
            EXPECT_EQ(pipe(ends), 0);
            fs::create_symlink(folder + std::to_string(ends[1]), path);
            save();
            close(ends[1]);
            const std::string got = ReadAll(ends[0]);
            close(ends[0]);
            return got;
        };
    };
    const std::vector<Case> cases = {
        {"a link to a pipe's descriptor", linkToPipe("/proc/self/fd/"), S_IFLNK},
        {"/dev/fd/N of a pipe", linkToPipe("/dev/fd/"), S_IFLNK},
        {"a FIFO",
         [](const fs::path& path, const std::function<void()>& save) {
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             std::string got;
             std::thread reader([&] {
                 const int fd = open(path.c_str(), O_RDONLY);
                 got = ReadAll(fd);
                 close(fd);
             });
             save();
             reader.join();
             return got;
         },
         S_IFIFO},
        {"a socket",
         [](const fs::path& path, const std::function<void()>& save) {
             const int server = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             EXPECT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             EXPECT_EQ(listen(server, 1), 0);
             std::string got;
             std::thread reader([&] {
                 const int connection = accept(server, nullptr, nullptr);
                 got = ReadAll(connection);
                 close(connection);
             });
             save();
             reader.join();
             close(server);
             return got;
         },
         S_IFSOCK},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / "out.bmp";
        OutputFile output;
        bool saved = false;
        const std::string got = c.run(path, [&] {
            saved = Save(output, path);
            EXPECT_TRUE(output.Direct()) << c.name;
        });
        EXPECT_TRUE(saved) << c.name << ": " << output.Error();
        EXPECT_EQ(got, expected_) << c.name;
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & S_IFMT, c.type) << c.name;
        EXPECT_EQ(Entries(), std::vector<std::string>{"out.bmp"}) << c.name;
        fs::remove(path);
    }
}

// CI runs as root, where a rename over a device node would replace it.
TEST_F(OutputFileTest, ADeviceNodeStaysADevice)
{
    const fs::path node = folder_ / "null.bmp";
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    if (mknod(node.c_str(), S_IFCHR | 0666, null.st_rdev) != 0)
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
    OutputFile output;
    EXPECT_TRUE(Save(output, node)) << output.Error();
    EXPECT_TRUE(output.Direct());
    struct stat info {};
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, null.st_rdev);
    EXPECT_EQ(Entries(), std::vector<std::string>{"null.bmp"});
}

// A dangling link is saved through: its target is created, the link stays,
// whether the temporary file has a name or not.
TEST_F(OutputFileTest, ADanglingLinkGetsItsTargetCreated)
{
    for (const bool named : {false, true}) {
        UseNamedTemporaryFilesOnly(named);
        fs::create_directory(folder_ / "sub");
        fs::create_symlink("sub/second-link.bmp", folder_ / "link.bmp");
        fs::create_symlink("target.bmp", folder_ / "sub" / "second-link.bmp");
        OutputFile output;
        EXPECT_TRUE(Save(output, folder_ / "link.bmp")) << output.Error();
        EXPECT_FALSE(output.Direct());
        EXPECT_EQ(output.Target(), folder_ / "sub" / "target.bmp");
        EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
        EXPECT_TRUE(fs::is_symlink(folder_ / "sub" / "second-link.bmp"));
        EXPECT_EQ(Content(folder_ / "sub" / "target.bmp"), expected_) << named;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"link.bmp", "sub"}));
        fs::remove_all(folder_ / "sub");
        fs::remove(folder_ / "link.bmp");
    }
}

// Target names up to NAME_MAX bytes, new or replacing a file, with either
// kind of temporary file: saved, and nothing else left.
TEST_F(OutputFileTest, AnyLegalNameCanBeSavedAndReplaced)
{
    for (const bool named : {false, true}) {
        UseNamedTemporaryFilesOnly(named);
        for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{248}, std::size_t{NAME_MAX}}) {
            const std::string name(length, 'n');
            for (const bool existing : {false, true}) {
                if (existing)
                    std::ofstream(folder_ / name) << "old";
                OutputFile output;
                EXPECT_TRUE(Save(output, folder_ / name)) << length << " " << output.Error();
                EXPECT_EQ(output.TemporaryHasName(), false);
                EXPECT_EQ(Content(folder_ / name), expected_) << length;
                EXPECT_EQ(Entries(), std::vector<std::string>{name}) << length << (named ? " named" : "");
            }
            fs::remove(folder_ / name);
        }
    }
}

// What a signal handler does: the named temporary file of a save under way
// goes, an existing target stays as it was.
TEST_F(OutputFileTest, RemoveTemporaryFilesNowLeavesNothingOfASaveUnderWay)
{
    UseNamedTemporaryFilesOnly(true);
    std::ofstream(folder_ / "old.bmp") << "old";
    OutputFile first;
    OutputFile second;
    ASSERT_TRUE(first.Open(folder_ / "old.bmp"));
    ASSERT_TRUE(second.Open(folder_ / "new.bmp"));
    ASSERT_TRUE(first.Write({reinterpret_cast<const std::uint8_t*>("BM"), 2}));
    EXPECT_TRUE(first.TemporaryHasName());
    EXPECT_EQ(Entries().size(), 3u);
    RemoveTemporaryFilesNow();
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.bmp"});
    EXPECT_EQ(Content(folder_ / "old.bmp"), "old");
}

// The saved file has the permissions of the file it replaces, else those
// the umask gives a new file, whichever kind of temporary file it was
// written to.
TEST_F(OutputFileTest, KeepsTheReplacedFilesPermissionsAndGivesANewFileTheUsualOnes)
{
    struct Case {
        std::string label;
        std::optional<mode_t> existing;
        mode_t saved;
    };
    const std::vector<Case> cases = {
        {"new", std::nullopt, 0644},
        {"private", 0600, 0600},
        {"writable by all", 0666, 0666},
        {"executable", 0750, 0750},
    };
    const mode_t mask = umask(022);
    for (const bool named : {false, true}) {
        UseNamedTemporaryFilesOnly(named);
        for (const Case& c : cases) {
            const fs::path path = folder_ / "out.bmp";
            if (c.existing) {
                std::ofstream(path) << "old";
                chmod(path.c_str(), *c.existing);
            }
            OutputFile output;
            EXPECT_TRUE(Save(output, path)) << c.label << ": " << output.Error();
            struct stat info {};
            EXPECT_EQ(stat(path.c_str(), &info), 0) << c.label;
            EXPECT_EQ(info.st_mode & 07777, c.saved) << c.label << (named ? " named" : "");
            fs::remove(path);
        }
    }
    umask(mask);
}

// A descriptor folder names no descriptor: it is a folder, not descriptor 0.
TEST_F(OutputFileTest, RefusesTheDescriptorFoldersThemselves)
{
    for (const std::string& path :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        OutputFile output;
        EXPECT_FALSE(output.Open(path)) << path;
        EXPECT_FALSE(output.Direct()) << path;
        EXPECT_NE(output.Error().find("Is a directory"), std::string::npos) << path << ": " << output.Error();
    }
}

TEST_F(OutputFileTest, AnAbandonedOutputLeavesNothing)
{
    for (const bool named : {false, true}) {
        UseNamedTemporaryFilesOnly(named);
        {
            OutputFile output;
            ASSERT_TRUE(output.Open(folder_ / "out.bmp"));
            ASSERT_TRUE(output.Write({reinterpret_cast<const std::uint8_t*>("BM"), 2}));
        }
        EXPECT_TRUE(fs::is_empty(folder_)) << named;
    }
}

}  // namespace
}  // namespace orbelt
