// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orbelt {

struct FileBytes {
    bool ok = false;
    std::string error;    // the system's reason, when not ok ("No such file or directory")
    int errorNumber = 0;  // the errno behind `error`
    std::vector<std::uint8_t> bytes;
};

// The whole content of a regular file (or of anything else that can be read
// to its end, such as a pipe).
FileBytes ReadFileBytes(const std::filesystem::path& path);

// Everything that can still be read from an open descriptor (standard input).
FileBytes ReadDescriptorBytes(int fd);

// Reads until `buffer` is full or the end of the input, carrying on after
// interrupted or partial reads. The number of bytes read, or -1 with errno
// set when the system refuses.
std::ptrdiff_t ReadFully(int fd, std::span<std::uint8_t> buffer);

// Writes all the bytes to an open descriptor, carrying on after interrupted
// or partial writes. False with errno set when the system refuses.
bool WriteDescriptorBytes(int fd, std::span<const std::uint8_t> bytes);

}  // namespace orbelt
