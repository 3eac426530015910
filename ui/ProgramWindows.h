// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/unAbout.h"
#include "ui/unConfig.h"
#include "ui/unMain.h"
#include "ui/unProgress.h"

class TUiSeam;

// The program's four windows, created once in start-up order (main window,
// about box, parameters dialog, progress window) and living until the end;
// the others are children of the main window and destroyed before it.
struct TProgramWindows {
    explicit TProgramWindows(TUiSeam& seam);

    TfmMain fmMain;
    TfmAbout fmAbout;
    TfmConfig fmConfig;
    TfmProgress fmProgress;
};
