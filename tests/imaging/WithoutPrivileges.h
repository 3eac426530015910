// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/BmpWriter.h"

namespace orbelt::test {

// Saves as a user whom file permissions stop. Root (as in CI) is stopped by
// nothing, so there the save runs in a child process that has given up the
// capabilities that override permissions, for good: access() consults the
// permitted set, so lowering only the effective one would not do.
inline SaveOutcome SaveFileAtomicallyUnprivileged(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes)
{
    if (geteuid() != 0)
        return SaveFileAtomically(path, bytes);

    int channel[2];
    if (pipe(channel) != 0)
        return SaveOutcome{false, "pipe failed", 0};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, 2> caps{};
        bool dropped = syscall(SYS_capget, &header, caps.data()) == 0;
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            const std::uint32_t bit = 1u << (cap % 32);
            caps[cap / 32].effective &= ~bit;
            caps[cap / 32].permitted &= ~bit;
            caps[cap / 32].inheritable &= ~bit;
        }
        dropped = dropped && syscall(SYS_capset, &header, caps.data()) == 0;
        const SaveOutcome outcome = dropped ? SaveFileAtomically(path, bytes) : SaveOutcome{false, "capset failed", 0};
        // "<saved> <errno>\n<error>"
        const std::string message = (outcome.saved ? "1 " : "0 ") + std::to_string(outcome.errorNumber) + "\n" +
                                    outcome.error;
        const bool written = write(channel[1], message.data(), message.size()) == ssize_t(message.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; child > 0 && (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, std::size_t(n));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        message.find('\n') == std::string::npos)
        return SaveOutcome{false, "the unprivileged child failed", 0};
    const std::size_t end = message.find('\n');
    return SaveOutcome{message[0] == '1', message.substr(end + 1), std::stoi(message.substr(2, end - 2))};
}

}  // namespace orbelt::test
