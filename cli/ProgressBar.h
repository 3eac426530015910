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

private:
    int fd_;
    int shown_ = -1;
};

}  // namespace orbelt
