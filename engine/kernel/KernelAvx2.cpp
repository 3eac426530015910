// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel for processors with AVX2 (compiled with -mavx2, see engine/CMakeLists.txt).
#define ORBELT_KERNEL_ISA avx2
#include "engine/kernel/KernelEntry.h"
