// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel for processors with AVX-512 BW and VL (compiled with -mavx512bw -mavx512vl, see
// engine/CMakeLists.txt).
#define ORBELT_KERNEL_ISA avx512
#include "engine/kernel/KernelEntry.h"
