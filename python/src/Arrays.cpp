// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/src/Arrays.h"

#include <climits>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace orbelt::python {

py::array PlaneArray(const py::handle& object, const char* what)
{
    const std::string name(what);
    if (!py::isinstance<py::array>(object))
        throw py::type_error(name + " must be a 2-D numpy array of uint8, not " +
                             std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    auto array = py::reinterpret_borrow<py::array>(object);
    const py::dtype dtype = array.dtype();
    if (dtype.kind() != 'u' || dtype.itemsize() != 1)
        throw py::type_error(name + " must be an array of uint8, not " + dtype.attr("name").cast<std::string>());
    if (array.ndim() != 2)
        throw py::type_error(name + " must be 2-D, not " + std::to_string(array.ndim()) + "-D");
    return array;
}

StridedPlane StridedPlaneOf(const py::array& array, const char* what)
{
    const py::ssize_t height = array.shape(0);
    const py::ssize_t width = array.shape(1);
    if (height > INT_MAX || width > INT_MAX)
        throw py::value_error(std::string(what) + " is too large: at most " + std::to_string(INT_MAX) +
                              " rows and columns");
    return {static_cast<const std::uint8_t*>(array.data()), array.strides(0), array.strides(1), static_cast<int>(width),
            static_cast<int>(height)};
}

void CopyPlane(const StridedPlane& source, PixelPlane target)
{
    for (int row = 0; row < source.height; ++row) {
        const std::uint8_t* from = source.Row(row);
        std::uint8_t* to = target.Row(row);
        if (source.RowsContiguous()) {
            std::memcpy(to, from, static_cast<std::size_t>(source.width));
        } else {
            for (int column = 0; column < source.width; ++column)
                to[column] = from[column * source.columnStride];
        }
    }
}

py::array_t<std::uint8_t> NewPlaneArray(int height, int width)
{
    return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
}

PixelPlane PlaneOf(py::array_t<std::uint8_t>& array)
{
    return {array.mutable_data(), array.strides(0), static_cast<int>(array.shape(1)), static_cast<int>(array.shape(0))};
}

}  // namespace orbelt::python
