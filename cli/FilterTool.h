// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/CommandLine.h"
#include "engine/ProgressSink.h"

namespace orbelt {

// Writes one line (without its newline) to standard error, or wherever
// the caller collects them.
using LineSink = std::function<void(const std::string& line)>;

// Shares the cores out among pictures filtered side by side: a picture of
// `cells` pixels gets some threads, and gives them back when filtered.
class ThreadShare {
public:
    virtual ~ThreadShare() = default;
    virtual int Acquire(std::uint64_t cells) = 0;
    virtual void Release(int threads) = 0;
};

// Reads, filters and writes as the options say (one file, or with -o every
// input into a folder); reports each failure as one line on standard error
// and returns the exit status (with -o, the worst of all the files). With
// `exitWhenDone` a single file's successful run ends the process at once
// (status 0), leaving the memory it holds to the system instead of freeing it.
int RunFilterTool(const CommandLineOptions& options, bool exitWhenDone = false);

// Filters one file: `input` ("-": standard input) into `output` ("-":
// standard output) with the options' settings and format, on the threads
// `share` grants (null: the options' thread count, at most one a core).
// Failures and warnings go to `say` as whole lines, beginning with the
// program's name, file names escaped; returns the exit status.
//
// The refusals come in this order, each before any pixel is allocated
// where the header tells: a damaged input (4; for a stream, once its
// pixels are in), an output too large for its format (5), a run that needs
// more memory than the process can get (6). Running out of memory later is
// status 6 too, and any other unexpected failure status 1, in one line.
int FilterOneFile(const CommandLineOptions& options, const std::string& input, const std::string& output,
                  ProgressSink* progress, ThreadShare* share, const LineSink& say, bool exitWhenDone = false);

}  // namespace orbelt
