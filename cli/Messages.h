// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace orbelt {

// The text with every control character written as an escape (\n, \t, \r,
// \e, or \xHH), so that a file name cannot break a message into lines or
// move the terminal's cursor.
std::string Escaped(std::string_view text);

// How a file operand is named in messages: "-" is `stream` ("standard
// input"), any other name is shown escaped.
std::string DisplayName(std::string_view operand, std::string_view stream);

// Writes "orbelt-filter: MESSAGE" as one line on standard error and returns
// `status`, so that failures read `return Fail(kExit..., ...)`.
int Fail(int status, std::string_view message);

}  // namespace orbelt
