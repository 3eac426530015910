// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orbelt {

// On SIGINT, SIGTERM or SIGHUP the process removes the temporary files of
// the outputs it is writing and exits with status 128 + the signal number,
// as a shell reports a program stopped by that signal.
void ExitCleanlyOnSignals();

}  // namespace orbelt
