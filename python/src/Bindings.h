// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pybind11/pybind11.h>

namespace orbelt::python {

// Each adds its functions to the extension module.
void AddFilterFunctions(pybind11::module_& module);
void AddBmpFunctions(pybind11::module_& module);

}  // namespace orbelt::python
