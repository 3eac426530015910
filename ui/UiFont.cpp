// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UiFont.h"

#include <QFontDatabase>
#include <QLabel>
#include <QStringList>

QFont OrbeltUiFont()
{
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

void FitTextToWidth(QLabel* label)
{
    QFont font = label->font();
    for (int spacing = 100; spacing >= 90 && label->sizeHint().width() > label->width(); spacing -= 1) {
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
        label->setFont(font);
    }
}
