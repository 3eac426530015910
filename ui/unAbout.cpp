// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/unAbout.h"

#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "OrbeltVersion.h"
#include "ui/ChildWidget.h"
#include "ui/ClickableLabel.h"
#include "ui/Icons.h"
#include "ui/ScreenCentre.h"
#include "ui/UiFont.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = MakeChildWidget<QLabel>(parent, name, geometry);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TfmAbout::TfmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    const QFont font = OrbeltUiFont();
    setFont(font);
    setFixedSize(350, 147);

    Shape1 = MakeChildWidget<QWidget>(this, "Shape1", {0, 0, 350, 52});
    Shape1->setAutoFillBackground(true);
    QPalette bandPalette = Shape1->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    bandPalette.setColor(QPalette::WindowText, Qt::black);
    Shape1->setPalette(bandPalette);

    // The band's labels are its children, so they are transparent over it.
    Image1 = MakeChildWidget<QLabel>(Shape1, "Image1", {11, 10, 32, 32});
    Image1->setPixmap(OrbeltAppIcon().pixmap(QSize(32, 32), devicePixelRatioF()));

    Label1 = MakeLabel(Shape1, "Label1", QStringLiteral("Orbelt 2005"), {55, 6, 200, 22});
    QFont titleFont = font;
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->adjustSize();

    Label2 = MakeLabel(Shape1, "Label2", QStringLiteral("Адаптивная медианная фильтрация изображений."),
                       {56, 30, 290, 16});
    FitTextToWidth(Label2);

    lbVersion = MakeLabel(Shape1, "lbVersion", QStringLiteral("версия ") + QStringLiteral(ORBELT_VERSION),
                          {240, 8, 102, 16});
    lbVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette versionPalette = bandPalette;
    versionPalette.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    lbVersion->setPalette(versionPalette);

    Bevel1 = MakeChildWidget<QFrame>(this, "Bevel1", {0, 52, 350, 2});
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label3 = MakeLabel(this, "Label3",
                       QStringLiteral("Orbelt 2005 — программа адаптивной медианной фильтрации "
                                      "8-битных изображений. Разработчики: команда Orbelt."),
                       {12, 61, 327, 40});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label4 = MakeChildWidget<TClickableLabel>(this, "Label4", {12, 116, 200, 16});
    Label4->setTextFormat(Qt::PlainText);
    Label4->setText(WebAddress().toString());
    QFont linkFont = font;
    linkFont.setUnderline(true);
    Label4->setFont(linkFont);
    QPalette linkPalette = Label4->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xff));
    Label4->setPalette(linkPalette);
    Label4->adjustSize();  // only the text itself is the link
    connect(Label4, &TClickableLabel::clicked, this, &TfmAbout::Label4Click);

    btOK = MakeChildWidget<QPushButton>(this, "btOK", {264, 112, 75, 25});
    btOK->setText(QStringLiteral("ОК"));  // Cyrillic О and К
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

QUrl TfmAbout::WebAddress()
{
    return QUrl(QStringLiteral("https://github.com/orbelt/orbelt"));
}

void TfmAbout::Label4Click()
{
    if (openUrl) {
        openUrl(WebAddress());
    }
}

void TfmAbout::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        CentreOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TfmAbout::keyPressEvent(QKeyEvent* event)
{
    // Without a cancel button Esc has nothing to press. QDialog would reject
    // on it, so it is swallowed here; the title bar's close button goes
    // through closeEvent and still closes the box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
