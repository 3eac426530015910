// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/BmpReader.h"
#include "imaging/DecodedImage.h"

namespace orbelt {

// "bmp", "png", "tiff", "pgm": the names --format takes.
std::string_view FormatName(ImageFormat format);
std::optional<ImageFormat> FormatFromName(std::string_view name);

// ".bmp", ".png", ".tif", ".pgm": the extension given to new file names.
std::string_view FormatExtension(ImageFormat format);

// The format a file name asks for by its extension (.bmp, .png, .tif,
// .tiff, .pgm, in any case); nothing for any other name.
std::optional<ImageFormat> FormatFromFileName(std::string_view fileName);

// Reads a BMP, PNG, TIFF or PGM picture from memory, recognised by its
// content. Every size in the file is checked against the bytes present
// before anything is allocated for the pixels.
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes);

// How a BMP that is not Accepted is described: the reader's reason, and
// for another kind of BMP how to convert it (not for an empty file).
std::string BmpRefusal(BmpVerdict verdict, const std::string& reason, bool empty);

// Writes `result` (the filtered pixels, same size and palette as `source`'s
// bitmap) in `format`, keeping the source's kind: a grey picture stays grey,
// a palette picture keeps its palette. BMP is the desktop program's 32-bit
// file, or with `indexedBmp` an 8-bit palette BMP. PGM holds grey pictures
// only (a palette of exact greys counts as grey).
EncodedImage EncodeImage(ImageFormat format, const DecodedImage& source, const IndexedBitmap& result, bool indexedBmp);

// A palette picture's palette, when filtering its indices is not filtering
// its brightness: the reason in a few words ("the palette is not grey"),
// nothing when the indices are in order of brightness (or it is grey).
std::optional<std::string> PaletteOrderProblem(const DecodedImage& image);
// The same for a palette picture whose largest index is known.
std::optional<std::string> PaletteOrderProblem(const Palette& palette, std::uint8_t largestIndex);

// True when each index used by the picture stands for the grey of its own
// value, as a grey picture's do.
bool HoldsExactGreys(const DecodedImage& image);

}  // namespace orbelt
