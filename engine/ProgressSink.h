// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orbelt {

// Where a filtering run reports how far it is. The run calls Report on the
// thread that called FilterImage, with the whole percentage done (0 to 100,
// never decreasing, exactly 100 at the end); a user interface may process its
// pending events there.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Report(int percent) = 0;

    // Asked on the same thread between bands of rows and at every report;
    // once it answers true the run stops as soon as the rows under way are
    // stored, and FilterImage returns RunEnd::Cancelled with the result
    // partly filtered.
    virtual bool CancelRequested() { return false; }

    // Whether a run on the calling thread alone reports after every pixel,
    // for a window that follows it pixel by pixel, or only after every row,
    // which costs the run nothing it would notice.
    virtual bool WantsEveryPixel() const { return true; }
};

}  // namespace orbelt
