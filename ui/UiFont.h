// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The font of every window: Tahoma at 8 points where it is installed,
// otherwise the desktop's own sans-serif face at the same size.
QFont OrbeltUiFont();

class QLabel;

// Narrows the letter spacing of a one-line label, down to 90 %, until its
// text fits the label's width. The layouts are measured for Tahoma; the
// desktop's sans-serif faces run a little wider.
void FitTextToWidth(QLabel* label);
