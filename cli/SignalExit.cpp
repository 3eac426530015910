// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalExit.h"

#include <csignal>

#include <unistd.h>

#include "imaging/OutputFile.h"

namespace orbelt {
namespace {

void RemoveAndExit(int signal)
{
    RemoveTemporaryFilesNow();
    _exit(128 + signal);
}

}  // namespace

void ExitCleanlyOnSignals()
{
    struct sigaction action {};
    action.sa_handler = RemoveAndExit;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits for the first to end the process.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace orbelt
