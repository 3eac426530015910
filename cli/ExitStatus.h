// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orbelt {

enum ExitStatus : int {
    kExitWritten = 0,
    kExitUnexpected = 1,  // a failure nothing else covers, reported in one line
    kExitUsage = 2,
    kExitNotEightBit = 3,  // a readable BMP of another kind, or an empty file
    kExitUnreadable = 4,   // cannot be read, or not a sound BMP
    kExitUnwritable = 5,   // nothing left behind, an existing file unchanged
    kExitOutOfMemory = 6,  // the run needs more memory than the process can get
};

}  // namespace orbelt
