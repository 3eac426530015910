// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "imaging/FileBytes.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> namedOnly{false};

// Named temporary files in use, for RemoveTemporaryFilesNow. A slot is
// claimed by moving its state from free to filling, its name is written,
// then it is marked held; the signal handler only reads held slots.
enum SlotState : int { kFree, kFilling, kHeld };
struct TemporarySlot {
    std::atomic<int> state{kFree};
    char name[PATH_MAX] = {};
};
// More than any batch writes at once (one file a core); unused slots cost no memory.
constexpr int kSlots = 256;
constinit TemporarySlot slots[kSlots];

int HoldName(const std::string& name)
{
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
            slots[i].state.store(kHeld);
            return i;
        }
    }
    return -1;  // more than kSlots files at once: those are not removed on a signal
}

void ReleaseName(int slot)
{
    if (slot >= 0)
        slots[slot].state.store(kFree);
}

// The permissions a newly created file would get; a private 0600 would
// make every save private. The mask is read from /proc where it can be, as
// setting it to read it back races with other threads creating files.
mode_t NewFileMode()
{
    mode_t mask = 0;
    bool known = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        while (!known && std::fgets(line, sizeof line, status))
            known = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        mask = static_cast<mode_t>(value);
    }
    if (!known) {
        mask = umask(0);
        umask(mask);
    }
    return 0666 & ~mask;
}

// The descriptor N of /proc/self/fd/N, /proc/thread-self/fd/N,
// /proc/PID/fd/N (this process) or /dev/fd/N.
std::optional<int> OpenDescriptorPath(const fs::path& path)
{
    const std::string text = path.lexically_normal().string();
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& prefix :
         {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), std::string("/dev/fd/"), own}) {
        if (!text.starts_with(prefix) || text.size() == prefix.size() || text.size() - prefix.size() > 9)
            continue;
        int number = 0;
        for (const char c : std::string_view(text).substr(prefix.size())) {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        return number;
    }
    return std::nullopt;
}

// A name in `folder` that begins like `name`, at most NAME_MAX bytes long.
std::string TemporaryName(const fs::path& folder, const std::string& name, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t mix = now ^ (std::uint64_t{static_cast<unsigned>(getpid())} << 32) ^
                        (counter++ * 0x9E3779B97F4A7C15u) ^ attempt;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[mix % 62];
        mix = mix / 62 + (mix << 59);
    }
    // "." + name + suffix, with the name shortened when it would not fit.
    const std::size_t room = NAME_MAX - 1 - suffix.size();
    return (folder / ("." + name.substr(0, room) + suffix)).string();
}

bool ConnectSocket(const fs::path& path, int& fd)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        fd = -1;
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile()
{
    Abandon();
}

bool OutputFile::Fail(const char* what, int error)
{
    error_ = std::string(what) + " " + target_.string() + ": " + std::strerror(error);
    errorNumber_ = error;
    return false;
}

bool OutputFile::Open(const fs::path& path, bool waitForDisk)
{
    Abandon();
    waitForDisk_ = waitForDisk;
    error_.clear();
    errorNumber_ = 0;
    if (path == "-") {
        target_ = path;
        fd_ = STDOUT_FILENO;
        direct_ = true;
        return true;
    }

    std::error_code ignored;
    fs::path current = fs::absolute(path, ignored);
    target_ = current;
    // Follows the links one by one: the kernel would follow them too, but
    // neither a link to a descriptor nor a dangling link may be replaced.
    for (int hops = 0; hops <= 40; ++hops) {
        if (const std::optional<int> descriptor = OpenDescriptorPath(current)) {
            target_ = path;
            struct stat info {};
            if (fstat(*descriptor, &info) != 0)
                return Fail("Cannot create file", errno);
            fd_ = *descriptor;
            direct_ = true;
            return true;
        }
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return Fail("Cannot create file", errno);
            target_ = current;  // a new file (perhaps the target of a dangling link)
            mode_ = NewFileMode();
            return OpenTemporary();
        }
        if (S_ISLNK(info.st_mode)) {
            std::string link(PATH_MAX, '\0');
            const ssize_t length = readlink(current.c_str(), link.data(), link.size());
            if (length < 0)
                return Fail("Cannot create file", errno);
            link.resize(static_cast<std::size_t>(length));
            current = (current.parent_path() / link).lexically_normal();
            continue;
        }
        target_ = current;
        if (S_ISDIR(info.st_mode))
            return Fail("Cannot create file", EISDIR);
        if (S_ISREG(info.st_mode)) {
            // Renaming would replace a file its owner made read-only; writing in
            // place would have been refused, so refuse too.
            if (access(current.c_str(), W_OK) != 0)
                return Fail("Cannot create file", errno);
            mode_ = info.st_mode & 07777;
            return OpenTemporary();
        }
        direct_ = true;
        ownsFd_ = true;
        if (S_ISSOCK(info.st_mode)) {
            if (!ConnectSocket(current, fd_))
                return Fail("Cannot create file", errno);
            return true;
        }
        fd_ = open(current.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return Fail("Cannot create file", errno);
        return true;
    }
    return Fail("Cannot create file", ELOOP);
}

bool OutputFile::OpenTemporary()
{
    const fs::path folder = target_.parent_path();
    if (!namedOnly) {
        fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
        if (fd_ >= 0) {
            ownsFd_ = true;
            unnamed_ = true;
            return true;
        }
        // Other errors (no folder, no permission) would be the same for a named file.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail("Cannot create file", errno);
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(folder, target_.filename().string(), attempt);
        const int slot = HoldName(name);
        fd_ = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            ownsFd_ = true;
            temporaryName_ = std::move(name);
            slot_ = slot;
            return true;
        }
        const int error = errno;
        ReleaseName(slot);
        if (error != EEXIST)
            return Fail("Cannot create file", error);
    }
    return Fail("Cannot create file", EEXIST);
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
        return Fail("Cannot write file", EBADF);
    if (!WriteDescriptorBytes(fd_, bytes))
        return Fail("Cannot write file", errno);
    return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    int error = fd_ < 0 || direct_ ? EBADF : 0;
    while (error == 0 && !bytes.empty()) {
        const ssize_t written = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        } else if (written == 0) {
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0)
        return true;
    const std::lock_guard lock(writeFailureMutex_);
    if (errorNumber_ == 0)
        Fail("Cannot write file", error);
    return false;
}

bool OutputFile::LinkIntoPlace()
{
    if (!unnamed_)
        return rename(temporaryName_.c_str(), target_.c_str()) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // An existing file is replaced in one step by a rename from a name of
    // the temporary file's own.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(target_.parent_path(), target_.filename().string(), attempt);
        slot_ = HoldName(name);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryName_ = std::move(name);
            return rename(temporaryName_.c_str(), target_.c_str()) == 0;
        }
        const int error = errno;
        ReleaseName(slot_);
        slot_ = -1;
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

bool OutputFile::Commit()
{
    if (fd_ < 0)
        return Fail("Cannot write file", EBADF);
    if (direct_) {
        const int fd = std::exchange(fd_, -1);
        if (std::exchange(ownsFd_, false) && close(fd) != 0)
            return Fail("Cannot write file", errno);
        return true;
    }
    int error = 0;
    if (fchmod(fd_, mode_) != 0 || (waitForDisk_ && fsync(fd_) != 0))
        error = errno;
    if (error == 0 && !LinkIntoPlace())
        error = errno;
    if (error == 0) {
        temporaryName_.clear();  // it is the target now
        ReleaseName(std::exchange(slot_, -1));
    }
    close(std::exchange(fd_, -1));
    ownsFd_ = false;
    if (error != 0) {
        Abandon();
        return Fail("Cannot write file", error);
    }
    return true;
}

void OutputFile::Abandon()
{
    if (!temporaryName_.empty())
        unlink(temporaryName_.c_str());
    temporaryName_.clear();
    ReleaseName(std::exchange(slot_, -1));
    if (fd_ >= 0 && ownsFd_)
        close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    direct_ = false;
    unnamed_ = false;
}

void RemoveTemporaryFilesNow()
{
    for (TemporarySlot& slot : slots)
        if (slot.state.load() == kHeld)
            unlink(slot.name);
}

void UseNamedTemporaryFilesOnly(bool named)
{
    namedOnly = named;
}

SaveOutcome SaveFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    OutputFile output;
    if (output.Open(path) && output.Write(bytes) && output.Commit())
        return SaveOutcome{true, {}, 0};
    return SaveOutcome{false, output.Error(), output.ErrorNumber()};
}

}  // namespace orbelt
