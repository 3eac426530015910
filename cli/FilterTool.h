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
// and returns the exit status (with -o, the worst of all the files).
int RunFilterTool(const CommandLineOptions& options);

// Filters one file: `input` ("-": standard input) into `output` ("-":
// standard output) with the options' settings and format, on the threads
// `share` grants (null: the options' thread count). Failures and warnings go to `say` as whole lines, beginning with
// the program's name; returns the exit status.
int FilterOneFile(const CommandLineOptions& options, const std::string& input, const std::string& output,
                  ProgressSink* progress, ThreadShare* share, const LineSink& say);

}  // namespace orbelt
