// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program: four windows created once, the main one shown.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/Icons.h"
#include "ui/ProgramWindows.h"
#include "ui/UiFont.h"
#include "ui/UiSeam.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The name only, not a display name: Qt would append a display name to
    // every window caption ("Подтверждение — Orbelt 2005").
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setWindowIcon(OrbeltAppIcon());
    // Wayland compositors find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orbelt.Orbelt"));
    QApplication::setFont(OrbeltUiFont());

    // The interface is Russian whatever the desktop's language, Qt's own
    // buttons and file dialogs included.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    TDesktopSeam seam;
    TProgramWindows windows(seam);
    windows.fmMain.show();
    return QApplication::exec();
}
