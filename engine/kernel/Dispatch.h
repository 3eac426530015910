// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernel's code for each instruction set, each from its own translation
// unit (KernelPortable.cpp, KernelAvx2.cpp, KernelAvx512.cpp) compiled for
// that set; FastKernel.cpp picks one at run time.
// Internal to the fast kernel.

#include "engine/kernel/Job.h"

namespace orbelt::kernel {

// One instruction set's code: its own scratch type, made and freed here.
struct IsaKernel {
    void* (*newScratch)();
    void (*deleteScratch)(void*);
    void (*filterArea)(const Job&, void* scratch, const Area&, KernelProgress*);
};

namespace portable {
IsaKernel Kernel();
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORBELT_HAVE_X86_KERNELS 1
namespace avx2 {
IsaKernel Kernel();
}
namespace avx512 {
IsaKernel Kernel();
}
#endif

}  // namespace orbelt::kernel
