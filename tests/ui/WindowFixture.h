// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedSeam.h"
#include "TestBitmaps.h"
#include "ui/ProgramWindows.h"

// The program's four windows behind a scripted seam, with a scratch folder
// for the files they open and save.
struct TWindowFixture {
    QTemporaryDir dir;
    TScriptedSeam seam;
    TProgramWindows windows{seam};

    QString File(const QString& name) const { return dir.filePath(name); }

    QString WriteSource(const QString& name, const orbelt::IndexedBitmap& bitmap) const
    {
        WriteBmp8(File(name), bitmap);
        return File(name);
    }

    // The Open action, with `path` chosen in its dialog.
    void Open(const QString& path)
    {
        seam.openAnswers.push_back(path);
        windows.fmMain.a_Open->trigger();
    }

    // Shows the main window and makes it the active one, as at start-up.
    bool ShowMain()
    {
        windows.fmMain.show();
        QApplication::setActiveWindow(&windows.fmMain);
        return QTest::qWaitForWindowActive(&windows.fmMain);
    }
};
