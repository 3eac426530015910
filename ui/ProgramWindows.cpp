// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgramWindows.h"

TProgramWindows::TProgramWindows(TUiSeam& seam) : fmMain(seam), fmAbout(&fmMain), fmConfig(&fmMain), fmProgress(&fmMain)
{
    fmMain.SetWindows(&fmAbout, &fmConfig, &fmProgress);
}
