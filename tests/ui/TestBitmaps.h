// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "imaging/Bitmap.h"

// Small BMP files for the window tests.

// A grey palette of `entries` colours (index i is grey level i).
orbelt::Palette GreyPalette(int entries = 256);

// An 8-bit bitmap of `width` x `height` pixels, all `value`.
orbelt::IndexedBitmap UniformBitmap(int width, int height, std::uint8_t value, orbelt::Palette palette = GreyPalette());

// Writes an 8-bit BMP file.
void WriteBmp8(const QString& path, const orbelt::IndexedBitmap& bitmap);

// Writes a 24-bit BMP file of mid-grey pixels.
void WriteBmp24(const QString& path, int width, int height);

// Writes the bytes as they are.
void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const QString& path);
