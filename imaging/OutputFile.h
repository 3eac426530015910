// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>

namespace orbelt {

// Where a result file goes, opened before the first byte is written.
//
// A regular file, new or existing, is written to a temporary file in its
// folder that replaces it only on Commit, so that a failure at any point
// leaves nothing behind and an existing file unchanged. Where the file
// system allows, the temporary file has no name until Commit links it in
// (O_TMPFILE), so not even SIGKILL can leave one; otherwise its name, at
// most NAME_MAX bytes for any legal target name, is known to
// RemoveTemporaryFilesNow.
//
// Anything that cannot be replaced is written straight into: "-" (standard
// output), devices, FIFOs, sockets, and links that lead to an open
// descriptor (/dev/stdout, /proc/self/fd/N, /dev/fd/N), which are written
// through that descriptor. A symbolic link is followed, also when its
// target does not exist yet: the target is written, the link stays.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an uncommitted temporary file goes
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with Error() set, when the output cannot be created. An
    // existing file without write permission is refused, as writing into it
    // would be. With `waitForDisk`, Commit waits until the temporary file's
    // bytes are on the disk before it takes the target's place, so that not
    // even a power cut can leave a partly written target; without, the
    // replacement is atomic for every reader and for a failure of the
    // program, as with most command-line tools, and takes no disk wait.
    bool Open(const std::filesystem::path& path, bool waitForDisk = true);
    bool Write(std::span<const std::uint8_t> bytes);
    // Writes the bytes at `offset` of a temporary file (not of a direct
    // output), from any thread, several at once. After a failure Error()
    // tells of the first one.
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Puts the temporary file in place (nothing to do for direct outputs).
    bool Commit();
    // Removes the temporary file; direct outputs keep what was written.
    void Abandon();

    // Written straight into rather than through a temporary file.
    bool Direct() const { return direct_; }
    // The temporary file has a name in the target's folder (until Commit).
    bool TemporaryHasName() const { return !temporaryName_.empty(); }
    // The file that is written, absolute and with links followed (for a
    // direct output, the path as given).
    const std::filesystem::path& Target() const { return target_; }
    // "Cannot create file PATH: reason" / "Cannot write file PATH: reason".
    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    bool Fail(const char* what, int error);
    bool OpenTemporary();
    bool LinkIntoPlace();

    std::filesystem::path target_;
    std::string temporaryName_;  // a named temporary file, when there is one
    int slot_ = -1;              // its entry for RemoveTemporaryFilesNow
    int fd_ = -1;
    bool ownsFd_ = false;
    bool direct_ = false;
    bool unnamed_ = false;  // an O_TMPFILE file
    bool waitForDisk_ = true;
    unsigned mode_ = 0;
    std::string error_;
    int errorNumber_ = 0;
    std::mutex writeFailureMutex_;  // WriteAt's failures, from several threads
};

// Removes every named temporary file an OutputFile holds at this moment.
// Async-signal-safe: meant for a handler of SIGINT, SIGTERM or SIGHUP that
// then ends the process.
void RemoveTemporaryFilesNow();

// Tests: make OutputFile use named temporary files even where O_TMPFILE works.
void UseNamedTemporaryFilesOnly(bool named);

struct SaveOutcome {
    bool saved = false;
    std::string error;    // the full path and the system's reason, when not saved
    int errorNumber = 0;  // the errno behind `error`
};

// Writes the bytes to `path` through an OutputFile.
SaveOutcome SaveFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace orbelt
