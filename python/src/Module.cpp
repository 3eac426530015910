// SPDX-License-Identifier: GPL-3.0-or-later
#include <pybind11/pybind11.h>

#include "OrbeltVersion.h"
#include "python/src/Bindings.h"

PYBIND11_MODULE(_orbelt, module)
{
    // The package's Python functions show the signatures and take these
    // docstrings; the generated signatures would show untyped handles.
    pybind11::options options;
    options.disable_function_signatures();
    module.doc() = "The engine and BMP files behind the orbelt package.";
    module.attr("__version__") = ORBELT_VERSION;
    orbelt::python::AddFilterFunctions(module);
    orbelt::python::AddBmpFunctions(module);
}
