// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/FileBytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelt {
namespace {

FileBytes Failure(int error)
{
    FileBytes result;
    result.error = std::strerror(error);
    result.errorNumber = error;
    return result;
}

}  // namespace

FileBytes ReadDescriptorBytes(int fd)
{
    FileBytes result;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return Failure(errno);
    if (S_ISDIR(info.st_mode))
        return Failure(EISDIR);
    // The size is only a hint for regular files; reading until the end is
    // what counts, so a file that grows or shrinks meanwhile is still read whole.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        result.bytes.reserve(static_cast<std::size_t>(info.st_size));

    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (count == 0)
            break;
        result.bytes.insert(result.bytes.end(), buffer, buffer + count);
    }
    result.ok = true;
    return result;
}

FileBytes ReadFileBytes(const std::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure(errno);
    FileBytes result = ReadDescriptorBytes(fd);
    close(fd);
    return result;
}

std::ptrdiff_t ReadFully(int fd, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = read(fd, buffer.data() + done, buffer.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::ptrdiff_t>(done);
}

bool WriteDescriptorBytes(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace orbelt
