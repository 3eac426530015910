#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace orbelt {

// A BMP file records its own size in 32 bits, so no BMP file is larger.
inline constexpr std::uint64_t kLargestBmpFile = 0xFFFFFFFFu;

// A 32-bit BMP: 54-byte header, no colour table, rows bottom row first,
// pixels blue, green, red, 0. Empty when the file would be larger than
// kLargestBmpFile.
std::vector<std::uint8_t> EncodeBmp32(const RgbImage& image);

// An 8-bit BMP: 40-byte information header, the bitmap's palette with its
// own number of entries (extended with black entries when a pixel's index
// lies beyond it), rows bottom row first, padded to 4 bytes. Empty when the
// file would be larger than kLargestBmpFile.
std::vector<std::uint8_t> EncodeBmp8(const IndexedBitmap& bitmap);

struct SaveOutcome {
    bool saved = false;
    std::string error;  // the full path and the system's reason, when not saved
    int errorNumber = 0;  // the errno behind `error`
};

// Writes the bytes to a temporary file beside `path` and renames it over
// `path` only when everything was written: on failure nothing is left
// behind and an existing file is unchanged.
SaveOutcome SaveFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace orbelt
