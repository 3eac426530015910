#pragma once

namespace orbelt {

enum ExitStatus : int {
    kExitWritten = 0,
    kExitUsage = 2,
    kExitNotEightBit = 3,  // a readable BMP of another kind, or an empty file
    kExitUnreadable = 4,   // cannot be read, or not a sound BMP
    kExitUnwritable = 5,   // nothing left behind, an existing file unchanged
};

}  // namespace orbelt
