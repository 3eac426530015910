// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "OrbeltVersion.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/FilterTool.h"
#include "cli/MemoryBudget.h"
#include "cli/Messages.h"
#include "cli/SignalExit.h"

int main(int argc, char** argv)
{
    // A closed standard output is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    orbelt::ExitCleanlyOnSignals();
    orbelt::ShareOneArenaUnderAnAddressLimit();

    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const orbelt::ParsedCommandLine parsed = orbelt::ParseCommandLine(arguments);
    if (!parsed.ok) {
        return orbelt::Fail(orbelt::kExitUsage, parsed.error);
    }
    switch (parsed.options.action) {
    case orbelt::CommandLineOptions::Action::Help:
        std::fputs(orbelt::UsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? orbelt::kExitWritten : orbelt::kExitUnwritable;
    case orbelt::CommandLineOptions::Action::Version:
        std::printf("%s %s\n", orbelt::kProgramName.data(), ORBELT_VERSION);
        return std::fflush(stdout) == 0 ? orbelt::kExitWritten : orbelt::kExitUnwritable;
    case orbelt::CommandLineOptions::Action::Filter: break;
    }
    return orbelt::RunFilterTool(parsed.options, true);
}
