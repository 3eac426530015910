// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <initializer_list>

namespace {

// Rendered here rather than through Qt's SVG icon engine plugin, so the icons
// appear even where that plugin is not installed.
QIcon IconFromSvg(const QString& path, std::initializer_list<int> sizes)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    QIcon icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QString OrbeltActionIconPath(int index)
{
    static const std::array<const char*, 5> kPaths{":/icons/save.svg", ":/icons/open.svg", ":/icons/exit.svg",
                                                   ":/icons/params.svg", ":/icons/run.svg"};
    if (index < 0 || index >= static_cast<int>(kPaths.size())) {
        return {};
    }
    return QString::fromLatin1(kPaths[static_cast<std::size_t>(index)]);
}

QIcon OrbeltActionIcon(int index)
{
    const QString path = OrbeltActionIconPath(index);
    if (path.isEmpty()) {
        return {};
    }
    return IconFromSvg(path, {16, 20, 24, 32, 48});
}

QIcon OrbeltAppIcon()
{
    return IconFromSvg(QStringLiteral(":/icons/orbelt.svg"), {16, 24, 32, 48, 64, 128, 256});
}
