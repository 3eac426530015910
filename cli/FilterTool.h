#pragma once

#include "cli/CommandLine.h"

namespace orbelt {

// Reads, filters and writes as the options say; reports a failure as one
// line on standard error and returns the exit status.
int RunFilterTool(const CommandLineOptions& options);

}  // namespace orbelt
