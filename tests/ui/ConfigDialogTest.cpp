// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include "engine/FilterSettings.h"
#include "ui/ClickableLabel.h"
#include "ui/UpDown.h"
#include "ui/unConfig.h"

Q_DECLARE_METATYPE(orbelt::FilterSettings)

namespace {

using orbelt::FilterSettings;

void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ClickUp(TUpDown* upDown, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        Click(upDown->UpButton());
    }
}

void ClickDown(TUpDown* upDown, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        Click(upDown->DownButton());
    }
}

// What the dialog shows, in one comparable line.
QString Shown(const TfmConfig& dialog)
{
    return QStringLiteral("square=%1 cross=%2 size=%3 passes=%4 threshold=%5")
        .arg(dialog.rbType1->isChecked())
        .arg(dialog.rbType2->isChecked())
        .arg(dialog.edMaskSize->text(), dialog.edPassNum->text(), dialog.lbPorogValue->text());
}

QString ShownFor(const FilterSettings& s)
{
    return QStringLiteral("square=%1 cross=%2 size=%3 passes=%4 threshold=%5%")
        .arg(s.MaskType == orbelt::kMaskSquare)
        .arg(s.MaskType == orbelt::kMaskCross)
        .arg(s.MaskSize)
        .arg(s.PassNum)
        .arg(s.Porog);
}

char* Describe(const FilterSettings& s)
{
    return QTest::toString(QStringLiteral("{MaskType %1, MaskSize %2, Porog %3, PassNum %4}")
                               .arg(s.MaskType)
                               .arg(s.MaskSize)
                               .arg(s.Porog)
                               .arg(s.PassNum));
}

}  // namespace

namespace orbelt {
char* toString(const FilterSettings& s)
{
    return Describe(s);
}
}  // namespace orbelt

class ConfigDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensCentredOnTheScreenNotOverItsParent();
    void firstOpeningShowsTheStartUpSettings();
    void okWithoutChangesKeepsTheStartUpSettings();
    void maskSizeArrowsStepThroughOddSizesWithinLimits();
    void passesArrowsAndKeysStayWithinLimits();
    void editKeysStepLikeTheArrows_data();
    void editKeysStepLikeTheArrows();
    void maskTypeMnemonicFocusesTheChosenShapeOnly_data();
    void maskTypeMnemonicFocusesTheChosenShapeOnly();
    void thresholdLabelFollowsTheTrackBar_data();
    void thresholdLabelFollowsTheTrackBar();
    void okCopiesTheControlsAndTheNextOpeningShowsThem();
    void cancelledChangesGiveWayToTheSettings_data();
    void cancelledChangesGiveWayToTheSettings();
    void editsWithoutAWholeNumberGiveTheStartValues();
    void picturesCheckTheirRadioButton();
    void labelsFocusTheirControls_data();
    void labelsFocusTheirControls();
    void tabVisitsTheControlsInReadingOrder();
    void enterConfirmsAndEscCancels_data();
    void enterConfirmsAndEscCancels();
    void windowTextsAndSize();
};

void ConfigDialogTest::firstOpeningShowsTheStartUpSettings()
{
    TfmConfig dialog;
    dialog.show();
    QCOMPARE(Shown(dialog), QStringLiteral("square=1 cross=0 size=3 passes=1 threshold=50%"));
    QCOMPARE(dialog.trbPorog->toolTip(),
             QStringLiteral("Данное пороговое значение указывает насколько должны отличаться\r\n"
                            "соседние пиксели (в %), чтобы у маски не увеличивался размер."));

    // Every opening puts the tooltip back.
    const QString hint = dialog.trbPorog->toolTip();
    dialog.hide();
    dialog.trbPorog->setToolTip(QString());
    dialog.show();
    QCOMPARE(dialog.trbPorog->toolTip(), hint);
}

void ConfigDialogTest::okWithoutChangesKeepsTheStartUpSettings()
{
    TfmConfig dialog;
    dialog.show();
    FilterSettings settings;
    dialog.CopyControlsTo(settings);
    QCOMPARE(settings, FilterSettings{});
}

void ConfigDialogTest::maskSizeArrowsStepThroughOddSizesWithinLimits()
{
    TfmConfig dialog;
    dialog.show();
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        ClickUp(dialog.UpDown1);
        shown << dialog.edMaskSize->text();
    }
    QCOMPARE(shown, (QStringList{"5", "7", "9", "11"}));

    ClickUp(dialog.UpDown1, 5);  // position 20
    QCOMPARE(dialog.edMaskSize->text(), QStringLiteral("21"));
    ClickUp(dialog.UpDown1);
    QCOMPARE(dialog.edMaskSize->text(), QStringLiteral("21"));
    FilterSettings settings;
    dialog.CopyControlsTo(settings);
    QCOMPARE(settings.MaskSize, 21);

    ClickDown(dialog.UpDown1, 9);  // back to position 2
    QCOMPARE(dialog.edMaskSize->text(), QStringLiteral("3"));
    ClickDown(dialog.UpDown1);
    QCOMPARE(dialog.edMaskSize->text(), QStringLiteral("3"));
}

void ConfigDialogTest::passesArrowsAndKeysStayWithinLimits()
{
    TfmConfig dialog;
    dialog.show();
    ClickDown(dialog.UpDown2);
    QCOMPARE(dialog.edPassNum->text(), QStringLiteral("1"));
    ClickUp(dialog.UpDown2, 2);
    QCOMPARE(dialog.edPassNum->text(), QStringLiteral("3"));
    ClickUp(dialog.UpDown2, 20);
    QCOMPARE(dialog.edPassNum->text(), QStringLiteral("20"));

    // The attached edit moves its spinner with the arrow keys.
    QTest::keyClick(dialog.edPassNum, Qt::Key_Down);
    QCOMPARE(dialog.edPassNum->text(), QStringLiteral("19"));
    QTest::keyClick(dialog.edPassNum, Qt::Key_Up);
    QTest::keyClick(dialog.edPassNum, Qt::Key_Up);
    QCOMPARE(dialog.edPassNum->text(), QStringLiteral("20"));
}

void ConfigDialogTest::editKeysStepLikeTheArrows_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("shown");
    const int up = Qt::Key_Up, down = Qt::Key_Down, pageUp = Qt::Key_PageUp, pageDown = Qt::Key_PageDown;
    QTest::newRow("size: Up steps by 2") << "edMaskSize" << QList<int>{up} << "5";
    QTest::newRow("size: Up four times") << "edMaskSize" << QList<int>{up, up, up, up} << "11";
    QTest::newRow("size: Page Up steps by 2") << "edMaskSize" << QList<int>{pageUp, pageUp} << "7";
    QTest::newRow("size: Down and Page Down") << "edMaskSize" << QList<int>{up, up, up, down, pageDown} << "5";
    QTest::newRow("size: stops at 3") << "edMaskSize" << QList<int>{down, pageDown} << "3";
    QTest::newRow("size: stops at 21") << "edMaskSize" << QList<int>(12, up) << "21";
    QTest::newRow("passes: Page Up and Page Down") << "edPassNum" << QList<int>{pageUp, pageUp, pageDown} << "2";
}

void ConfigDialogTest::editKeysStepLikeTheArrows()
{
    QFETCH(QString, edit);
    QFETCH(QList<int>, keys);
    QFETCH(QString, shown);
    TfmConfig dialog;
    dialog.show();
    auto* target = dialog.findChild<QLineEdit*>(edit);
    QVERIFY(target != nullptr);
    for (const int key : keys) {
        QTest::keyClick(target, static_cast<Qt::Key>(key));
    }
    QCOMPARE(target->text(), shown);
    FilterSettings settings;
    dialog.CopyControlsTo(settings);
    QCOMPARE(QString::number(edit == "edMaskSize" ? settings.MaskSize : settings.PassNum), shown);
}

void ConfigDialogTest::maskTypeMnemonicFocusesTheChosenShapeOnly_data()
{
    QTest::addColumn<bool>("cross");
    QTest::newRow("square chosen") << false;
    QTest::newRow("cross chosen") << true;
}

void ConfigDialogTest::maskTypeMnemonicFocusesTheChosenShapeOnly()
{
    QFETCH(bool, cross);
    TfmConfig dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    (cross ? dialog.rbType2 : dialog.rbType1)->setChecked(true);
    dialog.btOK->setFocus();
    int toggles = 0;
    for (QRadioButton* button : {dialog.rbType1, dialog.rbType2}) {
        connect(button, &QRadioButton::toggled, &dialog, [&toggles] { ++toggles; });
    }
    const auto key = static_cast<Qt::Key>(QChar(u'М').unicode());
    QTest::sendKeyEvent(QTest::Press, &dialog, key, QStringLiteral("м"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, &dialog, key, QStringLiteral("м"), Qt::AltModifier);
    QTest::qWait(250);  // longer than a button's animated click
    QCOMPARE(QApplication::focusWidget(), cross ? dialog.rbType2 : dialog.rbType1);
    QCOMPARE(dialog.rbType2->isChecked(), cross);
    QCOMPARE(dialog.rbType1->isChecked(), !cross);
    QCOMPARE(toggles, 0);
}

void ConfigDialogTest::thresholdLabelFollowsTheTrackBar_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lowest") << 0 << QList<int>{} << "0%";
    QTest::newRow("highest") << 100 << QList<int>{} << "100%";
    QTest::newRow("right arrow moves 10") << 50 << QList<int>{Qt::Key_Right} << "60%";
    QTest::newRow("left arrow moves 10") << 50 << QList<int>{Qt::Key_Left} << "40%";
    QTest::newRow("stops at 0") << 10 << QList<int>{Qt::Key_Left, Qt::Key_Left} << "0%";
    QTest::newRow("stops at 100") << 95 << QList<int>{Qt::Key_Right, Qt::Key_Right} << "100%";
}

void ConfigDialogTest::thresholdLabelFollowsTheTrackBar()
{
    QFETCH(int, value);
    QFETCH(QList<int>, keys);
    QFETCH(QString, shown);
    TfmConfig dialog;
    dialog.show();
    dialog.trbPorog->setValue(value);
    for (const int key : keys) {
        QTest::keyClick(dialog.trbPorog, static_cast<Qt::Key>(key));
    }
    QCOMPARE(dialog.lbPorogValue->text(), shown);
    FilterSettings settings;
    dialog.CopyControlsTo(settings);
    QCOMPARE(QString::number(settings.Porog) + "%", shown);
}

void ConfigDialogTest::okCopiesTheControlsAndTheNextOpeningShowsThem()
{
    TfmConfig dialog;
    dialog.show();
    Click(dialog.Image1);
    ClickUp(dialog.UpDown1, 2);
    dialog.trbPorog->setValue(10);
    ClickUp(dialog.UpDown2, 2);
    Click(dialog.btOK);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    FilterSettings settings;
    dialog.CopyControlsTo(settings);
    const FilterSettings expected{orbelt::kMaskCross, 7, 10, 3};
    QCOMPARE(settings, expected);

    dialog.show();
    QCOMPARE(Shown(dialog), ShownFor(expected));
}

void ConfigDialogTest::cancelledChangesGiveWayToTheSettings_data()
{
    QTest::addColumn<FilterSettings>("settings");
    QTest::addColumn<QString>("afterOneMoreUp");  // size, passes after an up click on each
    QTest::newRow("start-up settings") << FilterSettings{} << "5 2";
    QTest::newRow("cross, mid range") << FilterSettings{orbelt::kMaskCross, 9, 30, 4} << "11 5";
    QTest::newRow("at the upper limits") << FilterSettings{orbelt::kMaskCross, 21, 100, 20} << "21 20";
    QTest::newRow("at the lower limits") << FilterSettings{orbelt::kMaskSquare, 3, 0, 1} << "5 2";
}

void ConfigDialogTest::cancelledChangesGiveWayToTheSettings()
{
    QFETCH(FilterSettings, settings);
    QFETCH(QString, afterOneMoreUp);
    TfmConfig dialog;
    dialog.show();
    // Abandoned changes that differ from every row's settings.
    Click(settings.MaskType == orbelt::kMaskCross ? dialog.Image2 : dialog.Image1);
    ClickUp(dialog.UpDown1, 4);  // size 11
    dialog.trbPorog->setValue(settings.Porog == 70 ? 80 : 70);
    ClickUp(dialog.UpDown2, 6);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    dialog.CopySettingsToControls(settings);
    dialog.show();
    QCOMPARE(Shown(dialog), ShownFor(settings));
    FilterSettings copied;
    copied.MaskType = 0;
    dialog.CopyControlsTo(copied);
    QCOMPARE(copied, settings);

    // The spinners were moved along with the edits.
    ClickUp(dialog.UpDown1);
    ClickUp(dialog.UpDown2);
    QCOMPARE(dialog.edMaskSize->text() + " " + dialog.edPassNum->text(), afterOneMoreUp);
}

void ConfigDialogTest::editsWithoutAWholeNumberGiveTheStartValues()
{
    TfmConfig dialog;
    dialog.show();
    dialog.edMaskSize->setText(QStringLiteral("7x"));
    dialog.edPassNum->setText(QString());
    FilterSettings settings{orbelt::kMaskCross, 9, 30, 4};
    dialog.CopyControlsTo(settings);
    QCOMPARE(settings, (FilterSettings{orbelt::kMaskSquare, 3, 50, 1}));
}

void ConfigDialogTest::picturesCheckTheirRadioButton()
{
    TfmConfig dialog;
    dialog.show();
    for (TClickableLabel* picture : {dialog.Image1, dialog.Image2}) {
        QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    }
    Click(dialog.Image1);
    QVERIFY(dialog.rbType2->isChecked());
    QVERIFY(!dialog.rbType1->isChecked());
    Click(dialog.Image2);
    QVERIFY(dialog.rbType1->isChecked());
    QVERIFY(!dialog.rbType2->isChecked());

    // The two pictures differ: the cross leaves its corners empty.
    const QImage square = dialog.Image2->pixmap().toImage();
    const QImage cross = dialog.Image1->pixmap().toImage();
    QCOMPARE(square.pixelColor(16, 16), cross.pixelColor(16, 16));
    QCOMPARE(square.pixelColor(4, 4), square.pixelColor(16, 16));
    QVERIFY(cross.pixelColor(4, 4) != cross.pixelColor(16, 16));
}

void ConfigDialogTest::labelsFocusTheirControls_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("mnemonic");
    QTest::addColumn<QString>("focused");
    QTest::newRow("mask type") << "Label3"
                               << "Тип &маски:" << QChar(u'М') << "rbType1";
    QTest::newRow("mask size") << "Label1"
                               << "&Размер первоначальной маски:" << QChar(u'Р') << "edMaskSize";
    QTest::newRow("passes") << "Label4"
                            << "&Проходов:" << QChar(u'П') << "edPassNum";
    QTest::newRow("threshold") << "Label2"
                               << "&Пороговый уровень для увеличения размера маски:" << QChar(u'П') << "trbPorog";
}

void ConfigDialogTest::labelsFocusTheirControls()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QChar, mnemonic);
    QFETCH(QString, focused);
    TfmConfig dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* caption = dialog.findChild<QLabel*>(label);
    QVERIFY(caption != nullptr);
    QCOMPARE(caption->text(), text);
    QVERIFY(caption->buddy() != nullptr);
    QCOMPARE(caption->buddy()->objectName(), focused);

    // Two labels share "П": like Windows, repeated presses go round them.
    dialog.btOK->setFocus();
    const auto key = static_cast<Qt::Key>(mnemonic.unicode());
    for (int press = 0; press < 2 && QApplication::focusWidget() != caption->buddy(); ++press) {
        // QTest::keyClick only takes Latin-1 keys.
        QTest::sendKeyEvent(QTest::Press, &dialog, key, QString(mnemonic.toLower()), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, &dialog, key, QString(mnemonic.toLower()), Qt::AltModifier);
    }
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void ConfigDialogTest::tabVisitsTheControlsInReadingOrder()
{
    TfmConfig dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"rbType1", "edMaskSize", "edPassNum", "trbPorog", "btOK", "btCancel", "rbType1"}));
}

void ConfigDialogTest::enterConfirmsAndEscCancels_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void ConfigDialogTest::enterConfirmsAndEscCancels()
{
    QFETCH(int, key);
    QFETCH(int, result);
    TfmConfig dialog;
    dialog.show();
    dialog.setResult(-1);
    dialog.trbPorog->setFocus();
    QTest::keyClick(dialog.trbPorog, static_cast<Qt::Key>(key));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
}

void ConfigDialogTest::windowTextsAndSize()
{
    TfmConfig dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры фильтрации"));
    QCOMPARE(dialog.size(), QSize(387, 186));
    QCOMPARE(dialog.font().pointSize(), 8);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.btOK->text(), QStringLiteral("OK"));
    QVERIFY(dialog.btOK->isDefault());
    QCOMPARE(dialog.btCancel->text(), QStringLiteral("Отмена"));
    QVERIFY(dialog.edMaskSize->isReadOnly());
    QVERIFY(dialog.edPassNum->isReadOnly());
    QVERIFY(dialog.lbPorogValue->alignment().testFlag(Qt::AlignRight));

    // Every control lies inside the client area and no two overlap.
    const QList<QWidget*> controls{dialog.Label3,       dialog.rbType1,   dialog.Image2,     dialog.rbType2,
                                   dialog.Image1,       dialog.Label1,    dialog.edMaskSize, dialog.UpDown1,
                                   dialog.Label4,       dialog.edPassNum, dialog.UpDown2,    dialog.Label2,
                                   dialog.lbPorogValue, dialog.trbPorog,  dialog.btOK,       dialog.btCancel};
    for (int i = 0; i < controls.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(controls[i])) {
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
        }
        QVERIFY2(dialog.rect().contains(controls[i]->geometry()), qPrintable(controls[i]->objectName()));
        for (int j = i + 1; j < controls.size(); ++j) {
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
        }
    }
}

void ConfigDialogTest::opensCentredOnTheScreenNotOverItsParent()
{
    QWidget owner;
    owner.setGeometry(20, 40, 260, 200);
    owner.show();
    TfmConfig dialog(&owner);
    for (int opening = 0; opening < 2; ++opening) {
        dialog.show();
        QCOMPARE(dialog.frameGeometry().center(), dialog.screen()->availableGeometry().center());
        dialog.move(0, 0);
        dialog.hide();
    }
}

QTEST_MAIN(ConfigDialogTest)
#include "ConfigDialogTest.moc"
