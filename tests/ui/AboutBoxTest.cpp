// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "OrbeltVersion.h"
#include "ui/ClickableLabel.h"
#include "ui/unAbout.h"

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void opensCentredOnTheScreenNotOverItsParent();
    void enterClosesAsAccepted_data();
    void enterClosesAsAccepted();
    void escLeavesTheBoxOpen();
    void titleBarCloseStillCloses();
    void linkClickOpensTheAddress();
    void textsAndPlaces_data();
    void textsAndPlaces();
    void bandTitleAndIcon();
};

void AboutBoxTest::enterClosesAsAccepted_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void AboutBoxTest::enterClosesAsAccepted()
{
    QFETCH(int, key);
    TfmAbout about;
    about.show();
    about.setResult(-1);
    QTest::keyClick(&about, static_cast<Qt::Key>(key));
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void AboutBoxTest::escLeavesTheBoxOpen()
{
    TfmAbout about;
    about.show();
    about.setResult(-1);
    QTest::keyClick(&about, Qt::Key_Escape);
    QTest::keyClick(about.btOK, Qt::Key_Escape);
    QVERIFY(about.isVisible());
    QCOMPARE(about.result(), -1);

    // Esc does not stop a modal opening either; only "ОК" ends it.
    about.hide();
    int rounds = 0;
    QTimer::singleShot(0, &about, [&] {
        QTest::keyClick(&about, Qt::Key_Escape);
        QTimer::singleShot(0, &about, [&] {
            rounds = about.isVisible() ? 1 : 0;
            QTest::mouseClick(about.btOK, Qt::LeftButton);
        });
    });
    QCOMPARE(about.exec(), int(QDialog::Accepted));
    QCOMPARE(rounds, 1);
}

void AboutBoxTest::titleBarCloseStillCloses()
{
    TfmAbout about;
    about.show();
    QVERIFY(about.close());
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Rejected));
}

void AboutBoxTest::linkClickOpensTheAddress()
{
    TfmAbout about;
    QList<QUrl> opened;
    about.openUrl = [&opened](const QUrl& url) { opened << url; };
    about.show();

    QTest::mouseClick(about.Label3, Qt::LeftButton);
    QTest::mouseClick(about.Shape1, Qt::LeftButton);
    QCOMPARE(opened.size(), 0);
    // A press that ends outside the link is no click.
    QTest::mousePress(about.Label4, Qt::LeftButton);
    QTest::mouseRelease(about.Label4, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(opened.size(), 0);

    QTest::mouseClick(about.Label4, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://github.com/orbelt/orbelt")});
    QCOMPARE(about.Label4->text(), QStringLiteral("https://github.com/orbelt/orbelt"));
    QCOMPARE(about.Label4->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(about.Label4->font().underline());
    QCOMPARE(about.Label4->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(about.isVisible());
}

void AboutBoxTest::textsAndPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("title") << "Label1"
                           << "Orbelt 2005" << QPoint(55, 6);
    QTest::newRow("subtitle") << "Label2"
                              << "Адаптивная медианная фильтрация изображений." << QPoint(56, 30);
    QTest::newRow("link") << "Label4"
                          << "https://github.com/orbelt/orbelt" << QPoint(12, 116);
    QTest::newRow("button") << "btOK"
                            << "\u041e\u041a" << QPoint(264, 112);
}

void AboutBoxTest::textsAndPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    TfmAbout about;
    about.show();
    auto* widget = about.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->mapTo(&about, QPoint(0, 0)), place);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
        QVERIFY2(label->sizeHint().width() <= label->width(), "text clipped");
        QVERIFY(widget->mapTo(&about, QPoint(label->width(), 0)).x() <= about.width());
    } else {
        QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), text);
        QCOMPARE(widget->size(), QSize(75, 25));
    }
}

void AboutBoxTest::bandTitleAndIcon()
{
    TfmAbout about;
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(350, 147));
    QCOMPARE(about.font().pointSize(), 8);
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(about.btOK->isDefault());

    QCOMPARE(about.Shape1->geometry(), QRect(0, 0, 350, 52));
    QCOMPARE(about.Bevel1->geometry(), QRect(0, 52, 350, 2));
    const QImage shot = about.grab().toImage();
    QCOMPARE(shot.pixelColor(shot.width() - 3, 3), QColor(Qt::white));

    QVERIFY(about.Label1->font().bold());
    QCOMPARE(about.Label1->font().pixelSize(), 17);
    QCOMPARE(about.Image1->geometry(), QRect(11, 10, 32, 32));
    QCOMPARE(about.Image1->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    QVERIFY(!about.Image1->pixmap().isNull());

    QVERIFY(about.Label3->wordWrap());
    QCOMPARE(about.Label3->geometry(), QRect(12, 61, 327, 40));
    QVERIFY2(about.Label3->heightForWidth(327) <= 40, "paragraph does not fit its box");
    QVERIFY(about.lbVersion->text().contains(QStringLiteral(ORBELT_VERSION)));
}

void AboutBoxTest::opensCentredOnTheScreenNotOverItsParent()
{
    QWidget owner;
    owner.setGeometry(20, 40, 260, 200);
    owner.show();
    TfmAbout about(&owner);
    for (int opening = 0; opening < 2; ++opening) {
        about.show();
        QCOMPARE(about.frameGeometry().center(), about.screen()->availableGeometry().center());
        about.move(0, 0);
        about.hide();
    }
}

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
