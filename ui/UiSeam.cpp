// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UiSeam.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "imaging/SystemMemory.h"

std::optional<std::uint64_t> TUiSeam::MemoryAvailable()
{
    return orbelt::MemoryAvailable();
}

namespace {

// Qt's own file dialog lets a save go ahead into a folder that does not
// exist (the write would then fail); this one keeps the dialog open and says
// so, in the words of Qt's translated file dialog.
class TSaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo file(chosen.first());
            if (!file.isDir() && !QFileInfo(file.absolutePath()).isDir()) {
                const QString text = QCoreApplication::translate(
                    "QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.");
                QMessageBox::warning(this, windowTitle(), text.arg(QDir::toNativeSeparators(file.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

// Opens the dialog at `startPath`: a folder, or a file to select in its folder.
void ShowStart(QFileDialog& dialog, const QString& startPath)
{
    if (startPath.isEmpty())
        return;
    const QFileInfo start(startPath);
    if (start.isDir()) {
        dialog.setDirectory(startPath);
        return;
    }
    if (start.absoluteDir().exists())
        dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
}

// `state` carries the view, the folders visited and the sidebar from one
// dialog to the next.
QString RunFileDialog(QFileDialog& dialog, const QString& filter, const QString& startPath, QByteArray& state)
{
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.restoreState(state);  // nothing to restore before the first dialog
    ShowStart(dialog, startPath);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    state = dialog.saveState();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace

TDesktopSeam::TDesktopSeam()
{
    // "/dev/null" is not a folder: Qt finds no settings file under it and
    // cannot create one, so there is nothing to clean up, even after a kill.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

QString TDesktopSeam::AskOpenFileName(QWidget* owner, const QString& title, const QString& filter,
                                      const QString& startPath)
{
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog, filter, startPath, dialogState_);
}

QString TDesktopSeam::AskSaveFileName(QWidget* owner, const QString& title, const QString& filter,
                                      const QString& defaultSuffix, const QString& startPath)
{
    TSaveFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    return RunFileDialog(dialog, filter, startPath, dialogState_);
}

QMessageBox::StandardButton TDesktopSeam::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                                                      QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setWindowModality(Qt::ApplicationModal);
    // A title and a close button only: window managers otherwise add
    // minimise and maximise buttons to a fixed-size box.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

int TDesktopSeam::ExecModal(QDialog& dialog)
{
    return dialog.exec();
}
