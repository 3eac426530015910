#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/BmpWriter.h"
#include "imaging/FileBytes.h"

namespace orbelt {
namespace {

SaveOutcome Failure(const std::string& what, const std::filesystem::path& path, int error)
{
    return SaveOutcome{false, what + " " + path.string() + ": " + std::strerror(error), error};
}

// The permissions a newly created file would get; mkstemp's 0600 would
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

}  // namespace

SaveOutcome SaveFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::error_code ignored;
    std::filesystem::path target = std::filesystem::absolute(path, ignored);
    // Saving through a symbolic link updates the file it points to, as an
    // ordinary write would, instead of replacing the link.
    if (std::filesystem::is_symlink(target, ignored)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ignored);
        if (!resolved.empty())
            target = resolved;
    }

    mode_t mode = NewFileMode();
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return Failure("Cannot create file", target, EISDIR);
        // Renaming would replace a file its owner made read-only; writing in
        // place would have been refused, so refuse too.
        if (access(target.c_str(), W_OK) != 0)
            return Failure("Cannot create file", target, errno);
        mode = existing.st_mode & 07777;
    }

    // The temporary file lives in the target's folder, so the final rename
    // never crosses file systems.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure("Cannot create file", target, errno);

    int error = 0;
    if (!WriteDescriptorBytes(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return Failure("Cannot write file", target, error);
    }
    return SaveOutcome{true, {}, 0};
}

}  // namespace orbelt
