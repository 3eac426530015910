// The desktop program: four windows created once, the main one shown.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/Icons.h"
#include "ui/UiFont.h"
#include "ui/UiSeam.h"
#include "ui/unAbout.h"
#include "ui/unConfig.h"
#include "ui/unMain.h"
#include "ui/unProgress.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The name only, not a display name: Qt would append a display name to
    // every window caption ("Подтверждение — Orbelt 2005").
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setWindowIcon(OrbeltAppIcon());
    QApplication::setFont(OrbeltUiFont());

    // The interface is Russian whatever the desktop's language, Qt's own
    // buttons and file dialogs included.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    TDesktopSeam seam;
    TfmMain fmMain(seam);
    TfmAbout fmAbout(&fmMain);
    TfmConfig fmConfig(&fmMain);
    TfmProgress fmProgress(&fmMain);
    fmMain.SetWindows(&fmAbout, &fmConfig, &fmProgress);

    fmMain.show();
    return QApplication::exec();
}
