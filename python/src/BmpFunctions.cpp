// SPDX-License-Identifier: GPL-3.0-or-later
// read_bmp and write_bmp: the program's own BMP reader and writers, with
// the command line's rules and messages, as Python exceptions.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include "imaging/BmpFileReader.h"
#include "imaging/BmpFileWriter.h"
#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "python/src/Arrays.h"
#include "python/src/Bindings.h"

namespace py = pybind11;

namespace orbelt::python {
namespace {

// OSError(errno, reason, filename): Python picks the subclass
// (FileNotFoundError, PermissionError, ...) from the number.
[[noreturn]] void RaiseOSError(int errorNumber, const py::object& filename)
{
    const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(errorNumber, std::strerror(errorNumber),
                                                                               filename);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// The name as messages show it (a bytes path decoded as the system does).
std::string Text(const py::object& filename)
{
    return py::module_::import("os").attr("fsdecode")(filename).cast<std::string>();
}

// The indices as a numpy array that owns the decoded pixels, without a copy.
py::array IndexArray(IndexedBitmap& bitmap)
{
    auto* pixels = new std::vector<std::uint8_t>(std::move(bitmap.pixels));
    const py::capsule owner(pixels, [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
    return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(bitmap.height), static_cast<py::ssize_t>(bitmap.width)},
                                     pixels->data(), owner);
}

py::array PaletteArray(const Palette& palette)
{
    py::array_t<std::uint8_t> colours({static_cast<py::ssize_t>(palette.size()), py::ssize_t{3}});
    auto cells = colours.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < static_cast<py::ssize_t>(palette.size()); ++i) {
        cells(i, 0) = palette[i].red;
        cells(i, 1) = palette[i].green;
        cells(i, 2) = palette[i].blue;
    }
    return colours;
}

py::tuple ReadBmpFile(const py::object& path)
{
    const py::object filename = py::module_::import("os").attr("fspath")(path);
    const auto location = filename.cast<std::filesystem::path>();
    BmpFileRead file;
    {
        py::gil_scoped_release released;
        file = orbelt::ReadBmpFile(location);
    }
    BmpReadResult& read = file.result;
    if (file.errorNumber != 0)
        RaiseOSError(file.errorNumber, filename);
    if (read.verdict == BmpVerdict::Damaged)
        throw py::value_error(Text(filename) + ": not a sound BMP file: " + read.reason);
    if (read.verdict == BmpVerdict::NotEightBit)
        throw py::value_error(Text(filename) + ": not an 8-bit uncompressed palette BMP: " + read.reason);
    const py::array palette = PaletteArray(read.bitmap.palette);
    return py::make_tuple(IndexArray(read.bitmap), palette);
}

// A colour table of up to 256 rows of red, green, blue, each 0 to 255.
Palette PaletteFrom(const py::object& object)
{
    const py::array colours = py::module_::import("numpy").attr("asarray")(object);
    const char kind = colours.dtype().kind();
    if (kind != 'u' && kind != 'i')
        throw py::type_error("palette must hold integers, not " + colours.dtype().attr("name").cast<std::string>());
    if (colours.ndim() != 2 || colours.shape(1) != 3 || colours.shape(0) > 256)
        throw py::value_error("palette must have the shape (N, 3) with N at most 256, not " +
                              std::string(py::str(py::tuple(colours.attr("shape")))));
    const auto values = colours.attr("astype")("int64").cast<py::array_t<std::int64_t>>();
    const auto cells = values.unchecked<2>();
    Palette palette(static_cast<std::size_t>(cells.shape(0)));
    for (py::ssize_t i = 0; i < cells.shape(0); ++i) {
        for (py::ssize_t c = 0; c < 3; ++c)
            if (cells(i, c) < 0 || cells(i, c) > 255)
                throw py::value_error("palette values must be 0 to 255, not " + std::to_string(cells(i, c)));
        palette[i] = {static_cast<std::uint8_t>(cells(i, 2)), static_cast<std::uint8_t>(cells(i, 1)),
                      static_cast<std::uint8_t>(cells(i, 0))};
    }
    return palette;
}

void WriteBmpFile(const py::object& path, const py::handle& indices, const py::object& palette, bool indexed)
{
    const py::object filename = py::module_::import("os").attr("fspath")(path);
    const auto location = filename.cast<std::filesystem::path>();
    const StridedPlane plane = StridedPlaneOf(PlaneArray(indices, "indices"), "indices");
    if (plane.width == 0 || plane.height == 0)
        throw py::value_error("indices must have at least one row and one column");
    IndexedBitmap bitmap;
    bitmap.width = plane.width;
    bitmap.height = plane.height;
    bitmap.palette = PaletteFrom(palette);

    // A 32-bit file's size is known before the pixels are copied.
    using Encoder = BmpStreamEncoder;
    bool tooLarge = !indexed &&
                    Encoder::FileSize(Encoder::Kind::TrueColour, bitmap.width, bitmap.height, 0) > kLargestBmpFile;
    SaveOutcome saved;
    if (!tooLarge) {
        py::gil_scoped_release released;
        bitmap.pixels.resize(static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height));
        CopyPlane(plane, PixelPlane{bitmap.pixels.data(), plane.width, plane.width, plane.height});
        if (indexed) {
            const std::vector<std::uint8_t> file = EncodeBmp8(bitmap);
            tooLarge = file.empty();
            if (!tooLarge)
                saved = SaveFileAtomically(location, file);
        } else {
            saved = SaveBmp32(location, bitmap);  // a piece at a time, in the palette's colours
        }
    }
    if (tooLarge)
        throw py::value_error(Text(filename) + ": the image is too large for a BMP file (over 4 GiB)");
    if (!saved.saved)
        RaiseOSError(saved.errorNumber, filename);
}

}  // namespace

void AddBmpFunctions(py::module_& module)
{
    module.def("read_bmp", &ReadBmpFile, py::arg("path"),
               "Reads an uncompressed 8-bit palette BMP file. `indices` is a C-contiguous uint8\n"
               "array of (height, width) colour-table indices, top row first; `palette` a uint8\n"
               "array of (entries, 3): red, green, blue.\n\n"
               "Raises OSError when the file cannot be read, ValueError with the reader's reason\n"
               "when it is not a sound BMP file or not 8 bits per pixel uncompressed.");
    module.def("write_bmp", &WriteBmpFile, py::arg("path"), py::arg("indices"), py::arg("palette"), py::kw_only(),
               py::arg("indexed"),
               "Writes `indices` (a 2-D uint8 array) in the colours of `palette` (up to 256 rows of\n"
               "red, green, blue): a 32-bit BMP, the file orbelt-filter writes, or with indexed=True\n"
               "an 8-bit palette BMP (40-byte header, bottom-up), which can be filtered again. An\n"
               "index beyond the palette is black. The file is written beside `path` and renamed\n"
               "over it only when complete.\n\n"
               "Raises OSError when the file cannot be written (an existing file is then unchanged),\n"
               "TypeError for indices that are not 2-D uint8, ValueError for an empty image, a bad\n"
               "palette, or an image too large for a BMP file.");
}

}  // namespace orbelt::python
