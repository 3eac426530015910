// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernel's code is compiled once for each instruction set it can use
// (see Dispatch.h), each copy in a namespace of its own, so that an inline
// function compiled for one set is never linked into the code for another.
// A translation unit names its set before including the kernel's headers.
// Internal to the fast kernel.

#ifndef ORBELT_KERNEL_ISA
#define ORBELT_KERNEL_ISA portable
#endif

#define ORBELT_KERNEL_BEGIN namespace orbelt::kernel::ORBELT_KERNEL_ISA {
#define ORBELT_KERNEL_END }
