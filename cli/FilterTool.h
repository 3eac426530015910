#pragma once

#include "cli/CommandLine.h"

namespace orbelt {

// Reads, filters and writes as the options say; reports a failure as one
// line on standard error and returns the exit status. With `exitWhenDone`
// a run that succeeds ends the process at once (status 0), leaving the
// memory it holds to the system instead of freeing it.
int RunFilterTool(const CommandLineOptions& options, bool exitWhenDone = false);

}  // namespace orbelt
