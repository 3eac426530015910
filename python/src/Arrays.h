// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "engine/PixelPlane.h"

namespace orbelt::python {

// `object` as a 2-D uint8 numpy array, taken as it is when it already is
// one (any strides, read-only too); TypeError naming `what` otherwise.
pybind11::array PlaneArray(const pybind11::handle& object, const char* what);

// Where the pixels of a 2-D array from PlaneArray lie: rows `rowStride`
// bytes apart, cells `columnStride` apart (either may be negative or 0).
struct StridedPlane {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t columnStride = 0;
    int width = 0;
    int height = 0;

    bool RowsContiguous() const { return columnStride == 1 || width <= 1; }
    const std::uint8_t* Row(int row) const { return data + row * rowStride; }
};

// The array's layout; ValueError when a side does not fit the engine's int.
StridedPlane StridedPlaneOf(const pybind11::array& array, const char* what);

// Copies the cells into `target` (same size), row by row.
void CopyPlane(const StridedPlane& source, PixelPlane target);

// A new C-contiguous uint8 array of `height` x `width` and its plane.
// MemoryError when there is no room.
pybind11::array_t<std::uint8_t> NewPlaneArray(int height, int width);
PixelPlane PlaneOf(pybind11::array_t<std::uint8_t>& array);

}  // namespace orbelt::python
