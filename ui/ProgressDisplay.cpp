// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgressDisplay.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <time.h>

TProgressDisplay::TProgressDisplay(QProgressBar& bar)
    : TProgressDisplay(bar, &TProgressDisplay::CoarseNow, [] { QCoreApplication::processEvents(); })
{
}

TProgressDisplay::TProgressDisplay(QProgressBar& bar, Clock now, std::function<void()> processEvents)
    : bar_(bar), now_(std::move(now)), processEvents_(std::move(processEvents))
{
}

std::chrono::nanoseconds TProgressDisplay::CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void TProgressDisplay::Report(int percent)
{
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        // QProgressBar repaints at once by itself when the change shows.
        bar_.setValue(percent);
    }
    if (eventsProcessed_ && now_() - lastEvents_ < kEventInterval)
        return;
    eventsProcessed_ = true;
    processEvents_();
    // Counted from the end of processing, so slow repaints cannot take over the run.
    lastEvents_ = now_();
}
