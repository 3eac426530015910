// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace orbelt {

// Where one input of a batch goes, or why it does not.
struct BatchPlan {
    std::string input;
    std::string output;  // empty when refused
    int status = 0;      // non-zero when refused
    std::string refusal;
};

// The output name of each input: the folder, the input's file name, its
// extension changed when a format is asked for. An output that would
// replace one of the inputs, or that an earlier input already writes, is
// refused.
std::vector<BatchPlan> PlanBatch(const CommandLineOptions& options);

// Filters every input into the output folder, pictures side by side on
// one thread each while large ones get every thread; one line for each
// file that fails, one progress bar for the whole batch on a terminal.
// Returns the worst exit status.
int RunBatch(const CommandLineOptions& options);

}  // namespace orbelt
