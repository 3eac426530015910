// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressBar.h"

#include <algorithm>
#include <string>

#include <unistd.h>

namespace orbelt {
namespace {

constexpr int kBarWidth = 40;

void WriteText(int fd, const std::string& text)
{
    // A progress bar that cannot be drawn is not worth failing the run for.
    [[maybe_unused]] const ssize_t ignored = write(fd, text.data(), text.size());
}

}  // namespace

void ProgressBar::Report(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == shown_)
        return;  // the run reports after every pixel; draw only what changes
    shown_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::string line = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
    line += (percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "%";
    if (percent == 100)
        line += "\n";
    WriteText(fd_, line);
}

void ProgressBar::Interrupt()
{
    if (shown_ >= 0 && shown_ < 100)
        WriteText(fd_, "\n");
    shown_ = -1;
}

ProgressBar::~ProgressBar()
{
    // A run that stopped early leaves the cursor on a line of its own.
    if (shown_ >= 0 && shown_ < 100)
        WriteText(fd_, "\n");
}

}  // namespace orbelt
