// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/unProgress.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "ui/UiFont.h"

TfmProgress::TfmProgress(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("fmProgress");
    setWindowTitle(QStringLiteral("Пожалуйста, подождите..."));
    setFont(OrbeltUiFont());
    setFixedSize(298, 43);

    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName("pbStatus");
    pbStatus->setGeometry(12, 13, 274, 17);
    pbStatus->setRange(0, 100);
    pbStatus->setValue(0);
    pbStatus->setTextVisible(false);
}

// The window manager's close button and Alt+F4 end up here; hide() does not.
void TfmProgress::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void TfmProgress::showEvent(QShowEvent* event)
{
    // Centred on the screen the main window is on, not over the main window.
    if (!event->spontaneous()) {
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (screen)
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
    }
    QWidget::showEvent(event);
}
