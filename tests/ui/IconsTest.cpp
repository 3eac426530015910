// SPDX-License-Identifier: GPL-3.0-or-later
#include <QIcon>
#include <QImage>
#include <QSvgRenderer>
#include <QTest>

#include "ui/Icons.h"

namespace {

// Share of the pixels that are not fully transparent.
double Coverage(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
        }
    }
    return double(painted) / (image.width() * image.height());
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void actionIconsAreDrawn_data();
    void actionIconsAreDrawn();
    void appIconIsDrawnAtEverySize();
    void unknownIndexGivesNoIcon();
};

void IconsTest::actionIconsAreDrawn_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::newRow("save") << 0 << ":/icons/save.svg";
    QTest::newRow("open") << 1 << ":/icons/open.svg";
    QTest::newRow("exit") << 2 << ":/icons/exit.svg";
    QTest::newRow("parameters") << 3 << ":/icons/params.svg";
    QTest::newRow("run") << 4 << ":/icons/run.svg";
}

void IconsTest::actionIconsAreDrawn()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QCOMPARE(OrbeltActionIconPath(index), path);
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 16, 16));

    const QIcon icon = OrbeltActionIcon(index);
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    // Something recognisable, not a blank or a filled square.
    const double coverage = Coverage(icon, 16);
    QVERIFY2(coverage > 0.2 && coverage < 0.95, qPrintable(QString::number(coverage)));
}

void IconsTest::appIconIsDrawnAtEverySize()
{
    const QIcon icon = OrbeltAppIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 32, 48, 256}) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        QVERIFY2(Coverage(icon, size) > 0.5, qPrintable(QString::number(size)));
    }
}

void IconsTest::unknownIndexGivesNoIcon()
{
    for (const int index : {-1, 5}) {
        QVERIFY(OrbeltActionIcon(index).isNull());
        QVERIFY(OrbeltActionIconPath(index).isEmpty());
    }
}

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
