// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QProgressBar;

// The window that shows how far a filtering run is. It has no title-bar
// buttons and refuses every request to close it: only the main window hides
// it, at the end of the run.
class TfmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfmProgress(QWidget* parent = nullptr);

    QProgressBar* pbStatus;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
