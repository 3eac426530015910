// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ProgressSink.h"

namespace orbelt {

// A one-line bar with the percentage, redrawn in place on a terminal.
class ProgressBar : public ProgressSink {
public:
    explicit ProgressBar(int fd) : fd_(fd) {}
    ~ProgressBar() override;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Report(int percent) override;

    // Ends the bar's line so that a message can take the next one; the bar
    // is drawn again, below it, at the next report.
    void Interrupt();

private:
    int fd_;
    int shown_ = -1;
};

}  // namespace orbelt
