// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include "engine/ProgressSink.h"

class QProgressBar;

// Shows a filtering run's progress on a bar without slowing the run: the
// engine reports after every pixel, but the bar is repainted only when the
// whole percentage changes, and pending events are processed at the first
// report and then at most about every 15 ms, so the windows stay painted and
// responsive while nearly all the time goes to the filter.
class TProgressDisplay : public orbelt::ProgressSink {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    static constexpr std::chrono::milliseconds kEventInterval{15};

    explicit TProgressDisplay(QProgressBar& bar);
    // For tests: where the time comes from and what processing events means.
    TProgressDisplay(QProgressBar& bar, Clock now, std::function<void()> processEvents);

    void Report(int percent) override;

    // A monotonic clock cheap enough to read after every pixel (a few
    // nanoseconds, against about 25 for a precise one); it moves in steps of
    // a few milliseconds, which is fine for spacing out event processing.
    static std::chrono::nanoseconds CoarseNow();

private:
    QProgressBar& bar_;
    Clock now_;
    std::function<void()> processEvents_;
    int shownPercent_ = -1;
    bool eventsProcessed_ = false;
    std::chrono::nanoseconds lastEvents_{};
};
