#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/Bitmap.h"

namespace orbelt {

enum class BmpVerdict {
    Accepted,     // an uncompressed 8-bit palette BMP, decoded into `bitmap`
    NotEightBit,  // a sound BMP of another kind (or an empty file); never decoded
    Damaged,      // not a BMP, or one whose headers or data cannot be trusted
};

struct BmpReadResult {
    BmpVerdict verdict = BmpVerdict::Damaged;
    std::string reason;    // why it is not Accepted, in plain words ("24 bits per pixel")
    IndexedBitmap bitmap;  // filled only when Accepted
};

// Reads a Windows BMP from memory. Every size in the file is checked against
// the bytes actually present before anything is allocated or read.
BmpReadResult ReadBmp(std::span<const std::uint8_t> bytes);

}  // namespace orbelt
