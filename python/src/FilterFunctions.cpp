// SPDX-License-Identifier: GPL-3.0-or-later
// adaptive_median: the engine's run over a numpy array, with the GIL
// released and Ctrl+C heard while it works.

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "engine/FilterImage.h"
#include "engine/FilterSettings.h"
#include "python/src/Arrays.h"
#include "python/src/Bindings.h"

namespace py = pybind11;

namespace orbelt::python {
namespace {

// As many worker threads as the command line allows.
constexpr int kMaxThreads = 1024;

// How often a run looks for a pending signal (Ctrl+C): taking the GIL
// more often would slow other Python threads for nothing.
constexpr auto kSignalCheckInterval = std::chrono::milliseconds(20);

// The keyword of a parameter is its long option without the dashes.
std::string Keyword(const ParameterInfo& info)
{
    return std::string(info.longOption.substr(2));
}

std::string TypeName(const py::handle& value)
{
    return py::str(py::type::handle_of(value).attr("__name__"));
}

// A whole number from Python (int or anything with __index__, not bool);
// nullopt when it does not fit a long long, which no range here reaches.
std::optional<long long> WholeNumber(const py::handle& value, const std::string& keyword)
{
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(keyword + " must be an integer, not " + TypeName(value));
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number)
        throw py::error_already_set();
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0)
        return std::nullopt;
    return result;
}

std::string OutOfRange(const std::string& keyword, const py::handle& value, const std::string& accepted)
{
    return keyword + ": " + std::string(py::repr(value)) + " is out of range (" + accepted + ")";
}

void SetParameter(const ParameterInfo& info, const py::handle& value, FilterSettings& settings)
{
    const std::string keyword = Keyword(info);
    if (&info == &kMaskTypeInfo) {
        if (!py::isinstance<py::str>(value))
            throw py::type_error(keyword + " must be a str, not " + TypeName(value));
        const auto shape = MaskShapeFromName(value.cast<std::string>());
        if (!shape)
            throw py::value_error(keyword + ": " + std::string(py::repr(value)) + " is not " +
                                  AcceptedValuesText(info));
        settings.*info.field = *shape;
        return;
    }
    const auto number = WholeNumber(value, keyword);
    if (!number || *number < INT_MIN || *number > INT_MAX || !IsAcceptedValue(info, static_cast<int>(*number)))
        throw py::value_error(OutOfRange(keyword, value, AcceptedValuesText(info)));
    settings.*info.field = static_cast<std::int16_t>(*number);
}

int ThreadCount(const py::handle& value)
{
    if (value.is_none())
        return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    const auto number = WholeNumber(value, "threads");
    if (!number || *number < 1 || *number > kMaxThreads)
        throw py::value_error(OutOfRange("threads", value, "1 to " + std::to_string(kMaxThreads) + ", or None"));
    return static_cast<int>(*number);
}

// Asked by the engine on the calling thread, which has given up the GIL:
// every kSignalCheckInterval it takes the GIL and runs the pending signal
// handlers. The exception one of them raises (KeyboardInterrupt for
// Ctrl+C) stops the run and is kept to be raised when it has ended.
class SignalCheckingSink final : public ProgressSink {
public:
    void Report(int) override {}
    bool WantsEveryPixel() const override { return false; }

    bool CancelRequested() override
    {
        if (failure_)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck_ < kSignalCheckInterval)
            return false;
        lastCheck_ = now;
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() == 0)
            return false;
        failure_ = std::make_unique<py::error_already_set>();
        return true;
    }

    // With the GIL held.
    [[noreturn]] void RaiseFailure()
    {
        if (failure_)
            throw *failure_;
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }

private:
    std::chrono::steady_clock::time_point lastCheck_ = std::chrono::steady_clock::now();
    std::unique_ptr<py::error_already_set> failure_;
};

py::array_t<std::uint8_t> AdaptiveMedian(const py::handle& image, const py::handle& mask, const py::handle& size,
                                         const py::handle& threshold, const py::handle& passes,
                                         const py::handle& threads)
{
    FilterSettings settings;
    SetParameter(kMaskTypeInfo, mask, settings);
    SetParameter(kMaskSizeInfo, size, settings);
    SetParameter(kPorogInfo, threshold, settings);
    SetParameter(kPassNumInfo, passes, settings);
    const int threadCount = ThreadCount(threads);

    const py::array source = PlaneArray(image, "image");
    const StridedPlane input = StridedPlaneOf(source, "image");
    py::array_t<std::uint8_t> output = NewPlaneArray(input.height, input.width);
    if (input.width == 0 || input.height == 0)
        return output;
    const PixelPlane result = PlaneOf(output);

    // One pass leaves `work` untouched, so rows lying one after another can
    // be read where they are (even those of a read-only array); more passes
    // write intermediate results into it, and other layouts are copied once.
    std::unique_ptr<std::uint8_t[]> copy;
    PixelPlane work;
    if (settings.PassNum == 1 && input.RowsContiguous()) {
        work = {const_cast<std::uint8_t*>(input.data), input.rowStride, input.width, input.height};
    } else {
        copy = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(input.width) *
                                                              static_cast<std::size_t>(input.height));
        work = {copy.get(), input.width, input.width, input.height};
    }

    SignalCheckingSink sink;
    RunEnd end = RunEnd::Finished;
    {
        py::gil_scoped_release released;
        if (copy)
            CopyPlane(input, work);
        end = FilterPlanes(work, result, settings, &sink, threadCount);
    }
    if (end == RunEnd::Cancelled)
        sink.RaiseFailure();
    return output;
}

std::string AdaptiveMedianDoc()
{
    std::string doc = "Adaptive median filter of a 2-D uint8 array; returns a new C-contiguous array of the\n"
                      "same shape, pixel for pixel what orbelt-filter gives for the same image and settings.\n"
                      "Each pixel becomes the median of the non-zero values of a square or cross window that\n"
                      "starts at `size` and widens while every neighbour differs from the centre by less\n"
                      "than `threshold` percent.\n\n"
                      "image: any memory layout (C or Fortran order, slices, negative strides, read-only).\n";
    for (const ParameterInfo* info : kParameters) {
        doc += Keyword(*info) + ": " + std::string(info->help);
        doc += info == &kMaskTypeInfo ? ".\n" : " (" + AcceptedValuesText(*info) + ").\n";
    }
    doc += "threads: worker threads (1 to " + std::to_string(kMaxThreads) +
           "); None uses every core.\n\n"
           "Raises TypeError for an array that is not 2-D uint8, ValueError for a setting out of\n"
           "range, MemoryError when there is no room. The GIL is released while filtering;\n"
           "Ctrl+C stops the run with KeyboardInterrupt.";
    return doc;
}

}  // namespace

void AddFilterFunctions(py::module_& module)
{
    // The keywords are the long options of the command line.
    static_assert(kMaskTypeInfo.longOption == "--mask" && kMaskSizeInfo.longOption == "--size" &&
                  kPorogInfo.longOption == "--threshold" && kPassNumInfo.longOption == "--passes");
    const std::string doc = AdaptiveMedianDoc();
    // The settings every run starts with, for the package's signatures.
    py::dict defaults;
    for (const ParameterInfo* info : kParameters)
        defaults[py::str(Keyword(*info))] = info == &kMaskTypeInfo
                                                ? py::object(py::str(MaskShapeName(info->startValue)))
                                                : py::object(py::int_(info->startValue));
    module.attr("DEFAULTS") = defaults;
    module.def("adaptive_median", &AdaptiveMedian, doc.c_str(), py::arg("image"), py::kw_only(), py::arg("mask"),
               py::arg("size"), py::arg("threshold"), py::arg("passes"), py::arg("threads"));
}

}  // namespace orbelt::python
