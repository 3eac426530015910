// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Moves a top-level window to the middle of the screen it is about to appear
// on (its parent's screen, if it has a parent). Call it from showEvent, when
// the window is about to be mapped: that overrides Qt's placement of dialogs
// over their parent.
void CentreOnScreen(QWidget* window);
