// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "imaging/Bitmap.h"
#include "imaging/OutputFile.h"

namespace orbelt {

// Saves the 8-bit picture in its palette's colours as a 32-bit BMP (the
// bytes EncodeBmp32 gives for those colours) through an OutputFile, a piece
// at a time, so that the file is never in memory whole. Not saved, with
// EFBIG, when the file would be larger than kLargestBmpFile.
SaveOutcome SaveBmp32(const std::filesystem::path& path, const IndexedBitmap& picture);

}  // namespace orbelt
