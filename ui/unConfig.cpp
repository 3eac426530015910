// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/unConfig.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>

#include "ui/ChildWidget.h"
#include "ui/ClickableLabel.h"
#include "ui/MaskPicture.h"
#include "ui/ScreenCentre.h"
#include "ui/TrackBarStyle.h"
#include "ui/UiFont.h"
#include "ui/UpDown.h"

namespace {

// The mask-size spinner counts from one below the size, so that its even
// positions 2..20 stand for the odd sizes 3..21.
constexpr int kMaskSizeOffset = 1;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = MakeChildWidget<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

QLineEdit* MakeReadOnlyEdit(QWidget* parent, const char* name, QRect geometry)
{
    auto* edit = MakeChildWidget<QLineEdit>(parent, name, geometry);
    edit->setReadOnly(true);
    return edit;
}

// A whole number in the edit, or the fallback when there is none.
std::int16_t NumberIn(const QLineEdit* edit, std::int16_t fallback)
{
    bool ok = false;
    const short value = edit->text().trimmed().toShort(&ok);
    return ok ? value : fallback;
}

}  // namespace

TfmConfig::TfmConfig(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    using namespace orbelt;
    setObjectName(QStringLiteral("fmConfig"));
    setWindowTitle(QStringLiteral("Параметры фильтрации"));
    setFont(OrbeltUiFont());
    setFixedSize(387, 186);

    // Mask type: each radio button with its picture to the right.
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Тип &маски:"), {12, 10, 130, 16});
    rbType1 = MakeChildWidget<QRadioButton>(this, "rbType1", {16, 40, 18, 18});
    Image2 = MakeChildWidget<TClickableLabel>(this, "Image2", {38, 33, 32, 32});
    rbType2 = MakeChildWidget<QRadioButton>(this, "rbType2", {86, 40, 18, 18});
    Image1 = MakeChildWidget<TClickableLabel>(this, "Image1", {108, 33, 32, 32});
    Image2->setPixmap(MaskPicture(kMaskSquare, devicePixelRatioF()));
    Image1->setPixmap(MaskPicture(kMaskCross, devicePixelRatioF()));
    rbType1->setChecked(kMaskTypeInfo.startValue == kMaskSquare);
    rbType2->setChecked(kMaskTypeInfo.startValue == kMaskCross);
    Label3->setBuddy(rbType1);
    // A label's mnemonic clicks a button buddy; this one only moves the focus
    // to the shape already chosen.
    Label3->installEventFilter(this);

    // Initial mask size and passes, each an edit with its spinner.
    Label1 = MakeLabel(this, "Label1", QStringLiteral("&Размер первоначальной маски:"), {168, 10, 212, 16});
    edMaskSize = MakeReadOnlyEdit(this, "edMaskSize", {168, 30, 40, 21});
    UpDown1 = MakeChildWidget<TUpDown>(this, "UpDown1", {208, 30, 16, 21});
    UpDown1->SetRange(kMaskSizeInfo.minimum - kMaskSizeOffset, kMaskSizeInfo.maximum - kMaskSizeOffset);
    UpDown1->SetIncrement(kMaskSizeInfo.step);
    UpDown1->SetPosition(kMaskSizeInfo.startValue - kMaskSizeOffset);
    UpDown1->SetKeyEdit(edMaskSize);
    Label1->setBuddy(edMaskSize);

    Label4 = MakeLabel(this, "Label4", QStringLiteral("&Проходов:"), {252, 33, 66, 16});
    edPassNum = MakeReadOnlyEdit(this, "edPassNum", {320, 30, 40, 21});
    UpDown2 = MakeChildWidget<TUpDown>(this, "UpDown2", {360, 30, 16, 21});
    UpDown2->SetRange(kPassNumInfo.minimum, kPassNumInfo.maximum);
    UpDown2->SetIncrement(kPassNumInfo.step);
    UpDown2->SetPosition(kPassNumInfo.startValue);
    UpDown2->SetAssociate(edPassNum);
    Label4->setBuddy(edPassNum);

    // Threshold: caption and value above the track bar.
    Label2 = MakeLabel(this, "Label2", QStringLiteral("&Пороговый уровень для увеличения размера маски:"),
                       {12, 78, 318, 16});
    lbPorogValue = MakeLabel(this, "lbPorogValue", QString(), {335, 78, 44, 16});
    lbPorogValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trbPorog = MakeChildWidget<QSlider>(this, "trbPorog", {8, 96, 371, 30});
    trbPorog->setOrientation(Qt::Horizontal);
    trbPorog->setRange(kPorogInfo.minimum, kPorogInfo.maximum);
    trbPorog->setSingleStep(10);
    trbPorog->setPageStep(10);
    trbPorog->setTickInterval(5);
    trbPorog->setTickPosition(QSlider::TicksBelow);
    trbPorog->setStyle(new TTrackBarStyle(18, trbPorog));
    // Starts at the threshold in force, so that the first opening shows it and
    // OK without touching the bar keeps it.
    trbPorog->setValue(kPorogInfo.startValue);
    Label2->setBuddy(trbPorog);

    btOK = MakeChildWidget<QPushButton>(this, "btOK", {216, 150, 75, 25});
    btOK->setText(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = MakeChildWidget<QPushButton>(this, "btCancel", {304, 150, 75, 25});
    btCancel->setText(QStringLiteral("Отмена"));

    connect(trbPorog, &QSlider::valueChanged, this, &TfmConfig::trbPorogChange);
    connect(UpDown1, &TUpDown::Click, this, &TfmConfig::UpDown1Click);
    connect(Image1, &TClickableLabel::clicked, this, &TfmConfig::Image1Click);
    connect(Image2, &TClickableLabel::clicked, this, &TfmConfig::Image2Click);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

const QString& TfmConfig::PorogHint()
{
    static const QString kHint = QStringLiteral("Данное пороговое значение указывает насколько должны отличаться\r\n"
                                                "соседние пиксели (в %), чтобы у маски не увеличивался размер.");
    return kHint;
}

void TfmConfig::CopyControlsTo(orbelt::FilterSettings& settings) const
{
    if (rbType1->isChecked()) {
        settings.MaskType = orbelt::kMaskSquare;
    }
    if (rbType2->isChecked()) {
        settings.MaskType = orbelt::kMaskCross;
    }
    settings.MaskSize = NumberIn(edMaskSize, 3);
    settings.Porog = static_cast<std::int16_t>(trbPorog->value());
    settings.PassNum = NumberIn(edPassNum, 1);
}

void TfmConfig::CopySettingsToControls(const orbelt::FilterSettings& settings)
{
    if (settings.MaskType == orbelt::kMaskSquare) {
        rbType1->setChecked(true);
    }
    if (settings.MaskType == orbelt::kMaskCross) {
        rbType2->setChecked(true);
    }
    edMaskSize->setText(QString::number(settings.MaskSize));
    UpDown1->SetPosition(settings.MaskSize - kMaskSizeOffset);
    edPassNum->setText(QString::number(settings.PassNum));
    UpDown2->SetPosition(settings.PassNum);
    trbPorog->setValue(settings.Porog);
    trbPorogChange();
}

bool TfmConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::Shortcut) {
        QRadioButton* chosen = rbType2->isChecked() ? rbType2 : rbType1;
        chosen->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmConfig::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system (a restore after
    // minimising), not from an opening.
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        trbPorog->setToolTip(PorogHint());
        trbPorogChange();
        UpDown1Click();
    }
    QDialog::showEvent(event);
}

void TfmConfig::trbPorogChange()
{
    lbPorogValue->setText(QString::number(trbPorog->value()) + QLatin1Char('%'));
}

void TfmConfig::UpDown1Click()
{
    edMaskSize->setText(QString::number(UpDown1->Position() + kMaskSizeOffset));
}

void TfmConfig::Image1Click()
{
    rbType2->setChecked(true);
}

void TfmConfig::Image2Click()
{
    rbType1->setChecked(true);
}
