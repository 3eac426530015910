// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "engine/T2DByteArray.h"

namespace orbelt::bench {

// The photograph's pixels as their palette entries' grey levels, top row
// first, so that the engine filters the same picture as any other tool that
// reads the file, whatever order the palette is in (for a grey identity
// palette these are the stored indices themselves). Tells on stderr why a
// file is not read.
std::optional<T2DByteArray> ReadGreyPhoto(const char* path);

}  // namespace orbelt::bench
