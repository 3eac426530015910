// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Messages.h"

#include <unistd.h>

#include "cli/CommandLine.h"

namespace orbelt {

std::string Escaped(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        switch (byte) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        default:
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

std::string DisplayName(std::string_view operand, std::string_view stream)
{
    return operand == "-" ? std::string(stream) : Escaped(operand);
}

int Fail(int status, std::string_view message)
{
    // Whatever the message holds (a system's reason, a name), it stays one line.
    const std::string line = std::string(kProgramName) + ": " + Escaped(message) + "\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    return status;
}

}  // namespace orbelt
