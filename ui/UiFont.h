#pragma once

#include <QFont>

// The font of every window: Tahoma at 8 points where it is installed,
// otherwise the desktop's own sans-serif face at the same size.
QFont OrbeltUiFont();
