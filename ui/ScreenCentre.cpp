// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ScreenCentre.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget* window)
{
    const QWidget* anchor = window->parentWidget() != nullptr ? window->parentWidget() : window;
    const QScreen* screen = anchor->screen();
    if (screen == nullptr) {
        return;
    }
    // The frame is unknown before the first mapping; the client area is a
    // close enough stand-in for a small dialog.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
