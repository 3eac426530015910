// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <optional>

class QDialog;
class QWidget;

// Everything the main window asks of the person in front of it goes through
// here: file dialogs, message boxes and modal dialogs. The program uses
// TDesktopSeam; tests install a scripted one and answer the questions
// themselves, so every window behaviour runs headless.
class TUiSeam {
public:
    virtual ~TUiSeam() = default;

    // The chosen file, or an empty string when the dialog was cancelled.
    // `startPath` is the file (or folder) the dialog opens at.
    virtual QString AskOpenFileName(QWidget* owner, const QString& title, const QString& filter,
                                    const QString& startPath) = 0;
    // As above, for a file to write: asks before replacing an existing file
    // and appends `defaultSuffix` to a name typed without one.
    virtual QString AskSaveFileName(QWidget* owner, const QString& title, const QString& filter,
                                    const QString& defaultSuffix, const QString& startPath) = 0;
    // An application-modal message box; returns the button that closed it.
    virtual QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) = 0;
    // Shows the dialog modally; returns its result (a QDialog::DialogCode).
    virtual int ExecModal(QDialog& dialog) = 0;

    // How much more memory the program can get, or nothing when that
    // cannot be told; a picture that needs more is refused before it takes
    // any. The system's own answer unless replaced.
    virtual std::optional<std::uint64_t> MemoryAvailable();
};

// The real dialogs and boxes of the desktop.
class TDesktopSeam : public TUiSeam {
public:
    // Qt's own file dialog keeps its history and last folder in the user's
    // settings; the program stores nothing between runs, so from here on
    // Qt's user settings are neither read nor written anywhere, and what
    // the dialogs keep from one to the next is kept here, in memory.
    TDesktopSeam();

    QString AskOpenFileName(QWidget* owner, const QString& title, const QString& filter,
                            const QString& startPath) override;
    QString AskSaveFileName(QWidget* owner, const QString& title, const QString& filter, const QString& defaultSuffix,
                            const QString& startPath) override;
    QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                                            QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) override;
    int ExecModal(QDialog& dialog) override;

private:
    QByteArray dialogState_;  // QFileDialog::saveState of the last file dialog
};
