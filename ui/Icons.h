// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's pictures, drawn from the SVG files under :/icons.

// The five action pictures by their index in the action list:
// 0 save (a diskette), 1 open (an opening folder), 2 exit (a door),
// 3 parameters (a tool over a window), 4 run (a play triangle).
// Any other index gives a null icon.
QIcon OrbeltActionIcon(int index);

// The application's own picture: title bars, the task bar and the about box.
QIcon OrbeltAppIcon();

// The resource path of an action picture, or an empty string for an unknown index.
QString OrbeltActionIconPath(int index);
