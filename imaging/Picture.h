// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "imaging/Bitmap.h"
#include "imaging/BmpReader.h"

namespace orbelt {

struct LoadOutcome {
    bool loaded = false;
    std::string reason;    // why not, when not loaded (names the file)
    bool refused = false;  // not loaded: the caller's mayReadPixels refused the BMP's pixels
};

// What an image view holds. Loading picks the kind of picture by the file
// name's extension: .bmp files are read as BMP; .ico, .wmf and .emf count
// as pictures that are not bitmaps; anything else fails. A failed load
// leaves the picture as it was.
class TPicture {
public:
    enum class Kind { Empty, Bitmap8, OtherBitmap, NotBitmap };

    // `mayReadPixels`, when given, sees an 8-bit BMP's layout before its
    // pixels take any memory, and may refuse them.
    LoadOutcome LoadFromFile(const std::filesystem::path& path,
                             const std::function<bool(const BmpLayout&)>& mayReadPixels = {});

    // Holds an 8-bit palette bitmap (the only kind the filter takes).
    bool IsEightBit() const { return kind_ == Kind::Bitmap8; }
    bool Empty() const { return kind_ == Kind::Empty; }
    Kind GetKind() const { return kind_; }
    void Clear();

    // The 8-bit bitmap; empty unless IsEightBit().
    const IndexedBitmap& Bitmap8() const { return bitmap_; }
    void Assign(IndexedBitmap bitmap);

private:
    Kind kind_ = Kind::Empty;
    IndexedBitmap bitmap_;
};

}  // namespace orbelt
