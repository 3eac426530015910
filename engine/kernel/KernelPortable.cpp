// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel for any processor.
#define ORBELT_KERNEL_ISA portable
#include "engine/kernel/KernelEntry.h"
