// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The entry points of one instruction set's copy of the kernel; included
// once by each of the translation units Dispatch.h names, after they have
// named their set in ORBELT_KERNEL_ISA. Internal to the fast kernel.

#include "engine/kernel/Dispatch.h"
#include "engine/kernel/KernelBody.h"

ORBELT_KERNEL_BEGIN

IsaKernel Kernel()
{
    return IsaKernel{
        [] { return static_cast<void*>(new Scratch()); },
        [](void* scratch) { delete static_cast<Scratch*>(scratch); },
        [](const Job& job, void* scratch, const Area& area, KernelProgress* progress) {
            FilterArea(job, *static_cast<Scratch*>(scratch), area, progress);
        },
    };
}

ORBELT_KERNEL_END
